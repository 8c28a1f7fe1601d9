// The debug terminal: its command lines, and the slot rules of
// open_debug_terminal / close_debug_terminal with a stand-in terminal
// emulator on PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/table.hpp"
#include "lib/startup.hpp"
#include "platform/terminal.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::platform {
namespace {

namespace fs = std::filesystem;

// In a single-quoted PowerShell string only the quote itself needs escaping, by doubling: O'Brien
// becomes O''Brien, while the backslashes stay as they are.
TEST(TerminalCommand, WindowsRunsPowerShellItselfWithQuotesDoubled) {
    auto c = windows_terminal_command(R"(C:\Users\O'Brien\.vellora_launcher\launcher.log)");
    EXPECT_EQ(c.program, "powershell");
    EXPECT_EQ(c.args, (std::vector<std::string>{"-NoLogo", "-NoExit", "-Command",
                                                R"(Get-Content -Path 'C:\Users\O''Brien\.vellora_launcher\launcher.log' -Wait)"}));
}

// The path holds an apostrophe, a space and a $(...) that a shell would act on, so it must come
// through as one list element. The "--" ends tail's options, and -F keeps following the name if
// the file is replaced.
TEST(TerminalCommand, EachLinuxEmulatorGetsItsOwnArgumentForm) {
    const std::string log = "/home/o'brien/-x $(rm -rf ~)/launcher.log";
    std::vector<std::string> tail = {"tail", "-F", "--", log};
    struct Case {
        std::string emulator;
        std::vector<std::string> before;
    };
    std::vector<Case> cases = {
        {"x-terminal-emulator", {"-e"}},
        {"gnome-terminal", {"--"}},
        {"konsole", {"-e"}},
        {"xfce4-terminal", {"--title", "Vellora Launcher log", "-x"}},
        {"xterm", {"-T", "Vellora Launcher log", "-e"}},
    };
    // Must stop the test here on a mismatch: the loop indexes both lists together, and an emulator
    // added without a case would otherwise go untested.
    ASSERT_EQ(linux_terminal_emulators().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(linux_terminal_emulators()[i], c.emulator) << "order of preference";
        auto expected = c.before;
        expected.insert(expected.end(), tail.begin(), tail.end());
        auto command = linux_terminal_command(c.emulator, log);
        EXPECT_EQ(command.program, c.emulator);
        EXPECT_EQ(command.args, expected) << c.emulator << ": the log path stays one untouched argument";
    }
}

// The lookup is passed in, so the result does not depend on what the machine has installed.
// konsole and xterm are both "found"; konsole comes earlier in the order of preference. The
// program becomes the found path, while the arguments keep konsole's form.
TEST(TerminalCommand, FirstInstalledEmulatorWins) {
    auto lookup = [](const std::string& name) -> std::optional<fs::path> {
        if (name == "konsole" || name == "xterm") return fs::path("/opt/bin") / name;
        return std::nullopt;
    };
    auto found = find_linux_terminal("/l.log", lookup);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->program, "/opt/bin/konsole");
    EXPECT_EQ(found->args, (std::vector<std::string>{"-e", "tail", "-F", "--", "/l.log"}));
    EXPECT_FALSE(find_linux_terminal("/l.log", [](const std::string&) { return std::optional<fs::path>(); }));
}

// A stand-in "xterm" on a PATH of its own: records its arguments, then stays
// up like a terminal window (or quits at once when told to).
class DebugTerminalTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Set before `owned_state` is built; the log is expected under this folder, whose apostrophe
    // and space test the path on its way to the terminal.
    testing::EnvGuard home{"HOME", (dir.path() / "O'Brien home").string()};
    testing::EnvGuard no_discord{"DISCORD_CLIENT_ID", std::nullopt};
    fs::path bin = dir.path() / "bin";
    fs::path record = dir.path() / "invocations";
    testing::EnvGuard path{"PATH", bin.string()};
    std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
    std::unique_ptr<state::AppState> owned_state =
        lib::make_state(models::LauncherSettings::defaults(), shell, Platform::linux_x64());
    state::AppState& state = *owned_state;

    void SetUp() override {
        fs::create_directories(dir.path() / "O'Brien home");
        // Writes one argument per line and then "---", and quits if the file "quick" exists at
        // that moment. The exec puts sleep in the shell's place, so ending the held process ends
        // the sleep too instead of leaving it behind.
        auto script = dir.write("bin/xterm", "#!/bin/sh\n"
                                             "printf '%s\\n' \"$@\" >> '" + record.string() + "'\n"
                                             "echo --- >> '" + record.string() + "'\n"
                                             "[ -f '" + (dir.path() / "quick").string() + "' ] && exit 0\n"
                                             "exec /bin/sleep 30\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    void TearDown() override { call("close_debug_terminal"); }

    commands::Answer call(const std::string& name) {
        return commands::run_command(*commands::find_command(name), state, "main", json::object());
    }
    // Counts the "---" lines. Each is written after its arguments, so a counted start has its
    // arguments on record. A missing file gives 0.
    int invocations() const {
        std::ifstream in(record);
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line == "---";
        return count;
    }
    // The stand-in writes its record after it starts; give it a moment.
    int invocations_after_start(int expected) const {
        // Waits up to about 5 s, then returns the count it has, so a terminal that never started
        // fails the caller's comparison instead of hanging.
        for (int i = 0; i < 500 && invocations() < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return invocations();
    }
    std::shared_ptr<ChildProcess> held() { return state.debug_terminal.get(); }
};

TEST_F(DebugTerminalTest, OneTerminalFollowsTheLogUntilClosed) {
    auto a = call("open_debug_terminal");
    ASSERT_TRUE(a.ok) << a.error;
    auto log = dir.path() / "O'Brien home" / ".vellora_launcher" / "launcher.log";
    EXPECT_TRUE(fs::exists(log)) << "the terminal gets a file to follow";
    ASSERT_EQ(invocations_after_start(1), 1);
    EXPECT_EQ(testing::read_file(record),
              "-T\nVellora Launcher log\n-e\ntail\n-F\n--\n" + log.string() + "\n---\n");
    auto first = held();
    ASSERT_TRUE(first);

    // Opening again must leave the same process in the slot. The final count confirms it: three
    // opens in this test, but only two recorded starts.
    ASSERT_TRUE(call("open_debug_terminal").ok);
    EXPECT_EQ(held(), first) << "a running terminal is kept";

    ASSERT_TRUE(call("close_debug_terminal").ok);
    EXPECT_FALSE(held());
    ASSERT_TRUE(call("close_debug_terminal").ok) << "closing an empty slot succeeds";

    ASSERT_TRUE(call("open_debug_terminal").ok);
    EXPECT_NE(held(), nullptr);
    EXPECT_EQ(invocations_after_start(2), 2);
}

TEST_F(DebugTerminalTest, EndedTerminalIsReplacedOnNextOpen) {
    dir.write("quick", "");
    ASSERT_TRUE(call("open_debug_terminal").ok);
    auto first = held();
    ASSERT_TRUE(first);
    first->wait();  // the stand-in quits at once, like a closed window
    ASSERT_TRUE(call("open_debug_terminal").ok);
    EXPECT_NE(held(), first);
    EXPECT_EQ(invocations_after_start(2), 2);
}

// One command has two effects: the slot is emptied and the shell gets exactly one operation, the
// close.
TEST_F(DebugTerminalTest, CloseWindowAlsoClosesTheTerminal) {
    ASSERT_TRUE(call("open_debug_terminal").ok);
    ASSERT_TRUE(call("close_window").ok);
    EXPECT_FALSE(held());
    auto ops = shell->window_ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].second, shell::WindowOp::Close);
}

TEST_F(DebugTerminalTest, NoEmulatorIsAClearError) {
    // Removes the only program on PATH, so the search goes through the whole list; the message
    // names the emulators in order of preference and the slot stays empty.
    fs::remove(bin / "xterm");
    auto a = call("open_debug_terminal");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "no terminal emulator found (tried x-terminal-emulator, gnome-terminal, konsole, "
                       "xfce4-terminal, xterm)");
    EXPECT_FALSE(held());
}

}  // namespace
}  // namespace vellora::platform
