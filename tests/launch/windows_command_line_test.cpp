// How an argument list becomes a Windows command line. Checked on every
// build; the Windows build also starts a real program with these cases
// (process_win_test.cpp) and compares what it received.
#include <gtest/gtest.h>

#include "platform/windows_command_line.hpp"

using vellora::platform::quote_windows_argument;
using vellora::platform::windows_command_line;

TEST(WindowsCommandLine, EachArgumentIsQuotedOnlyAsFarAsItNeeds) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"-Xmx4096M", "-Xmx4096M"},
        {R"(C:\Games\Vellora\libraries\a.jar;C:\b.jar)", R"(C:\Games\Vellora\libraries\a.jar;C:\b.jar)"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        // Backslashes are doubled only before a quote or the closing quote.
        {R"(C:\Program Files\Java\)", R"("C:\Program Files\Java\\")"},
        {R"(C:\no space\)", R"("C:\no space\\")"},
        {R"(trailing\)", R"(trailing\)"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(\\server\share\with space)", R"("\\server\share\with space")"},
        {"Иван Петров", "\"Иван Петров\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, ProgramAndArgumentsAreJoinedWithSpaces) {
    EXPECT_EQ(windows_command_line(R"(C:\Program Files\Java\bin\javaw.exe)", {"-cp", "a b.jar", "", "Main"}),
              R"("C:\Program Files\Java\bin\javaw.exe" -cp "a b.jar" "" Main)");
}
