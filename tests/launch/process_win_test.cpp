// Child processes on Windows, against a real program: a stand-in java.exe
// (tests/support/fake_java_win.c) that records the command line Windows
// gave it and the arguments the C runtime reads back from it.
#include <gtest/gtest.h>

#include <fstream>

#include "core/error.hpp"
#include "platform/process.hpp"
#include "platform/terminal.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_command_line.hpp"
#include "support/fake_java.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using vellora::platform::ChildProcess;
using vellora::platform::SpawnOptions;
using vellora::testing::EnvGuard;
using Record = vellora::testing::FakeJavaRecord;
using vellora::testing::TempDir;

// A path as the UTF-8 text the core passes around.
std::string text(const fs::path& path) { return vellora::platform::path_text(path); }

class WindowsProcess : public ::testing::Test {
protected:
    WindowsProcess() {
        // A folder with spaces and non-Latin letters, like a real profile.
        fs::create_directories(java.parent_path());
        fs::copy_file(vellora::platform::utf8_path(VELLORA_FAKE_JAVA_PATH), java);
    }

    Record run(const SpawnOptions& options) {
        auto child = ChildProcess::spawn(options);
        auto status = child->wait();
        EXPECT_TRUE(status.success()) << status.describe();
        return vellora::testing::read_fake_java_record(record);
    }

    TempDir dir;
    fs::path java = dir.path() / "Program Files (x86)" / "Иван's Java" / "bin" / "java.exe";
    fs::path record = dir.path() / "record.txt";
    EnvGuard record_env{"VELLORA_FAKE_JAVA_RECORD", text(record)};
};

TEST_F(WindowsProcess, ArgumentsArriveExactlyAsGiven) {
    const std::vector<std::vector<std::string>> cases = {
        {"-Xmx2G", "-cp", R"(C:\a b\x.jar;C:\y.jar)", "net.minecraft.client.main.Main"},
        {"", "two words", "tab\there", R"(say "hi")"},
        {R"(C:\Program Files\Java\)", R"(trailing\)", R"(a\\"b)", R"(\\server\share\)"},
        {"--username", "Иван", "--gameDir", R"(C:\Users\Иван\.vellora\Вселенная)"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
        SpawnOptions options{.program = text(java), .args = args};
        Record r = run(options);
        ASSERT_EQ(r.argv.size(), args.size() + 1);
        EXPECT_EQ(std::vector<std::string>(r.argv.begin() + 1, r.argv.end()), args);
        EXPECT_EQ(r.line, vellora::platform::windows_command_line(options.program, args));
    }
}

TEST_F(WindowsProcess, ProgramsAreFoundOnPathWithTheirExtension) {
    EnvGuard path{"PATH", text(java.parent_path()) + ";C:\\windows\\system32"};
    auto found = vellora::platform::find_in_path("java");
    ASSERT_TRUE(found);
    EXPECT_EQ(fs::equivalent(*found, java), true);
    Record r = run({.program = "java", .args = {"-version"}});
    EXPECT_EQ(r.argv.at(1), "-version");

    EXPECT_FALSE(vellora::platform::find_in_path("no-such-program-here"));
    EXPECT_THROW(ChildProcess::spawn({.program = "no-such-program-here"}), vellora::Error);
    EXPECT_THROW(ChildProcess::spawn({.program = text(dir.path() / "nothing" / "java.exe")}), vellora::Error);
}

TEST_F(WindowsProcess, OutputIsPipedAndCaptured) {
    auto run = vellora::platform::run_captured(text(java), {"-version"}, 60000);
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->timed_out);
    EXPECT_TRUE(run->status.success());
    // Byte for byte: a Windows program's text output ends its lines in "\r\n".
    EXPECT_EQ(run->err, "openjdk version \"21.0.2\" 2024-01-16\r\n");
    EXPECT_EQ(run->out, "");
}

TEST_F(WindowsProcess, ARunningProcessCanBeEndedAndWaitedFor) {
    auto child = ChildProcess::spawn({.program = text(java), .args = {"--sleep"}});
    EXPECT_FALSE(child->try_wait());
    EXPECT_GT(child->pid(), 0);
    EXPECT_TRUE(child->terminate());
    auto status = child->wait();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(child->try_wait()->code, 1);

    // A time limit ends the program the same way.
    auto timed = vellora::platform::run_captured(text(java), {"--sleep"}, 300);
    ASSERT_TRUE(timed);
    EXPECT_TRUE(timed->timed_out);
}

// The debug terminal's command line reaches PowerShell intact: a stand-in
// powershell.exe found on PATH records it.
TEST_F(WindowsProcess, DebugTerminalCommandReachesPowerShellIntact) {
    fs::path shell_dir = dir.path() / "shell";
    fs::create_directories(shell_dir);
    fs::copy_file(java, shell_dir / "powershell.exe");
    EnvGuard path{"PATH", text(shell_dir)};
    const std::vector<std::string> logs = {
        R"(C:\Users\O'Brien\.vellora_launcher\launcher.log)",
        R"(C:\Users\Иван 100%\.vellora_launcher\launcher.log)",
        R"(C:\Users\a&b ^c\launcher.log)",
    };
    for (const auto& log : logs) {
        SCOPED_TRACE(log);
        auto command = vellora::platform::windows_terminal_command(log);
        // Without a console of its own: the test has no window station to show one.
        Record r = run({.program = command.program, .args = command.args});
        ASSERT_EQ(r.argv.size(), 5u);
        EXPECT_EQ(r.argv[3], "-Command");
        EXPECT_EQ(r.argv[4], command.args.back());
    }
}

}  // namespace
