// The command table, argument extraction, progress and the small commands.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "commands/table.hpp"
#include "core/tasks.hpp"
#include "lib/dispatcher.hpp"
#include "lib/startup.hpp"
#include "core/sha256.hpp"
#include "core/strings.hpp"
#include "services/hwid/hwid.hpp"
#include "services/launcher/progress.hpp"
#include "services/system/memory.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::commands {
namespace {

// Fixture that runs commands against a real AppState whose windows are a RecordingShell and whose
// files live under a sandboxed home. Members are built in declaration order and destroyed in
// reverse, so the home and the environment guard are in place before make_state() runs and outlast
// the state. Most tests go through call(); the ones about dispatching build their own TaskPool and
// Dispatcher over the same state.
class CommandsTest : public ::testing::Test {
protected:
    testing::HomeSandbox home;
    testing::EnvGuard no_discord{"DISCORD_CLIENT_ID", std::nullopt};
    std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
    std::unique_ptr<state::AppState> owned_state = lib::make_state(models::LauncherSettings::defaults(), shell);
    // Bound to *owned_state, so it has to stay declared after it: a reference initialised earlier
    // would dereference a pointer not yet constructed.
    state::AppState& state = *owned_state;

    // Looks the name up and runs the command directly, without a Dispatcher, so the answer is the
    // return value and no pool has to be waited for. A name missing from the table becomes a
    // command_not_found() answer instead of a null dereference. The calling window is fixed to
    // "main", which the window command test relies on.
    Answer call(const std::string& name, const json& args = json::object()) {
        auto* entry = find_command(name);
        if (!entry) return command_not_found(name);
        return run_command(*entry, state, "main", args);
    }
};

TEST(CommandTable, HoldsTheThirtyCommandsOnce) {
    std::set<std::string_view> names;
    for (const auto& entry : command_table()) names.insert(entry.name);
    // The set swallows repeats, so a name entered twice makes it smaller than the table.
    EXPECT_EQ(names.size(), command_table().size());
    for (const char* name :
         {"login", "register", "restore_session", "logout", "get_app_version", "check_launcher_update",
          "download_and_install_launcher_update", "update_discord_activity", "clear_discord_activity", "fetch_news",
          "fetch_assemblies", "get_optional_mods", "save_optional_mods", "load_settings", "get_system_memory_mb",
          "pick_game_directory", "save_settings", "start_window_drag", "minimize_window", "close_window",
          "open_debug_terminal", "close_debug_terminal", "install_assembly", "reset_assembly_files",
          "get_launcher_progress", "clear_launcher_progress", "launch_minecraft", "cancel_launch", "collect_diagnostics",
          "load_cached_assemblies"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
    // With the thirty names above all found, a count of thirty leaves no room for one that is not
    // listed. A new command therefore needs both its name in the list and a higher number here.
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(find_command("Get_App_Version"), nullptr);
    EXPECT_EQ(find_command("get_app_version "), nullptr) << "lookup must be exact";
}

// Each case is refused while its arguments are read. The expected text is searched for as a
// substring, so a case can check the whole message or just the argument it must name.
TEST_F(CommandsTest, ArgumentErrorsNameTheCommandAndTheArgument) {
    struct Case {
        std::string command;
        json args;
        std::string expected;
    };
    // The cases go from the outside in: the argument missing altogether, a field missing inside
    // it, the argument of the wrong type, and a field inside it of the wrong type. For a nested
    // fault the message has to name the inner field, `password` or `ramMb`.
    std::vector<Case> cases = {
        {"login", json::object(), "invalid args `payload` for command `login`"},
        {"login", json{{"payload", {{"login", "x"}}}}, "`password`"},
        {"save_settings", json{{"settings", 5}}, "invalid args `settings` for command `save_settings`"},
        {"save_settings", json{{"settings", {{"ramMb", "lots"}}}}, "`ramMb`"},
    };
    for (const auto& c : cases) {
        auto a = call(c.command, c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_NE(a.error.find(c.expected), std::string::npos) << a.error;
    }
}

// Goes through the Dispatcher rather than call(). The answers are counted straight after the two
// invoke() calls, with no wait and no lock, so the test also requires that both an unknown name
// and get_app_version are answered before invoke() returns. The unexpected argument "extra" does
// not make the second call fail.
TEST_F(CommandsTest, UnknownAndMiscasedNamesAreNotFound) {
    TaskPool pool(1);
    lib::Dispatcher d(state, pool);
    std::vector<Answer> answers;
    d.invoke("Get_App_Version", json::object(), "main", [&](const Answer& a) { answers.push_back(a); });
    d.invoke("get_app_version", json{{"extra", 1}}, "main", [&](const Answer& a) { answers.push_back(a); });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_NE(answers[0].error.find("Get_App_Version"), std::string::npos);
    EXPECT_TRUE(answers[1].ok);
    EXPECT_EQ(answers[1].value, "0.1.0");
}

TEST_F(CommandsTest, AsyncCommandsAnswerFromThePool) {
    TaskPool pool(2);
    lib::Dispatcher d(state, pool);
    // Two workers may deliver answers at the same moment, and push_back on a shared vector is not
    // thread-safe.
    std::mutex m;
    std::vector<Answer> answers;
    for (int i = 0; i < 4; ++i) {
        d.invoke("load_settings", json::object(), "main", [&](const Answer& a) {
            std::lock_guard lock(m);
            answers.push_back(a);
        });
    }
    // Has to come before anything that reads the vector or can leave the test. The callbacks hold
    // references to m and answers, which are destroyed before the pool because they are declared
    // after it; once the pool is idle, the reads below need no lock.
    pool.wait_idle();
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& a : answers) EXPECT_EQ(a.value["theme"], "vellora-dark");
}

// Loads with no file present, edits two fields, saves, and loads again. Comparing the whole object
// with the edited copy also catches a field that saving drops or changes, not just the two that
// were edited.
TEST_F(CommandsTest, SettingsRoundTripWithoutCreatingTheFileOnLoad) {
    auto loaded = call("load_settings");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.value["hideLauncherOnGameStart"], true);
    // Loading falls back to defaults in memory only; the file must not appear until something is
    // saved.
    EXPECT_FALSE(std::filesystem::exists(home.app_dir() / "settings.json"));

    auto settings = loaded.value;
    settings["language"] = "uk";
    settings["ramMb"] = 3072;
    // Dumping and parsing again turns the answer's value into the plain json type that command
    // arguments use.
    ASSERT_TRUE(call("save_settings", json{{"settings", json::parse(settings.dump())}}).ok);
    auto again = call("load_settings");
    EXPECT_EQ(again.value, settings);
    // Saving must also update the running state, not just the file.
    EXPECT_EQ(state.settings.get().language, "uk");
}

TEST_F(CommandsTest, TheWindowsAreToldOfEachNewUiScale) {
    // One run of steps: each saves the scale (or loads the stored file) and
    // names every scale the shell has been told so far.
    struct Step {
        const char* command;
        int scale;  // saved; for load_settings, what the file holds
        bool ok;
        std::vector<std::uint32_t> told;
    };
    // The told lists are cumulative, so a notification too many shows up as an extra element.
    // Saving 100 first tells nothing, as that scale is already in force; 150 is told once though
    // saved twice; 155 is refused and leaves {150}; 80 is appended. Loading a file that holds 80
    // is no change, while loading 120 is told just as a save would be.
    const Step steps[] = {
        {"save_settings", 100, true, {}},
        {"save_settings", 150, true, {150}},
        {"save_settings", 150, true, {150}},
        {"save_settings", 155, false, {150}},
        {"save_settings", 80, true, {150, 80}},
        {"load_settings", 80, true, {150, 80}},
        {"load_settings", 120, true, {150, 80, 120}},
    };
    auto settings = json::parse(models::LauncherSettings::defaults().to_json().dump());
    for (const auto& step : steps) {
        // The same object serves all steps and has its scale overwritten each time, so the refused
        // 155 does not carry over into the next one.
        settings["uiScale"] = step.scale;
        const auto label = fmt::format("{} {}", step.command, step.scale);
        Answer answer;
        if (std::string_view(step.command) == "save_settings") {
            answer = call("save_settings", json{{"settings", settings}});
        } else {
            // Writes the file behind the command's back, so that load_settings is the first to
            // meet the new scale. The unnamed stream is destroyed at the end of this statement,
            // which flushes and closes the file before the load. It creates no directories, so the
            // application directory must exist by now.
            std::ofstream(home.app_dir() / "settings.json") << settings.dump();
            answer = call("load_settings");
        }
        EXPECT_EQ(answer.ok, step.ok) << label;
        EXPECT_EQ(shell->scales(), step.told) << label;
    }
    EXPECT_EQ(state.settings.get().ui_scale, 120u);
}

// The command and the startup loader treat a broken file differently: load_settings reports an
// error and leaves the state as it was, while load_startup_settings() returns the defaults so that
// a start can go on.
TEST_F(CommandsTest, InvalidSettingsFileFailsLoadAndKeepsState) {
    std::filesystem::create_directories(home.app_dir());
    std::ofstream(home.app_dir() / "settings.json") << "{oops";
    auto a = call("load_settings");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(state.settings.get(), models::LauncherSettings::defaults());
    EXPECT_EQ(state::load_startup_settings(), models::LauncherSettings::defaults());
    // Neither loader may replace the unreadable file with defaults; its text must still be there
    // afterwards.
    EXPECT_EQ(testing::read_file(home.app_dir() / "settings.json"), "{oops");
}

TEST_F(CommandsTest, FreshStateHasNoGameRunning) { EXPECT_FALSE(state.is_minecraft_running()); }

// With the main window present, one emit_progress() call gives two payloads under each of the two
// event names, four events in all. Once the window is removed, two events remain and the first is
// addressed to "*". The last progress is also kept in the state, where get_launcher_progress finds
// it until it is cleared.
TEST_F(CommandsTest, ProgressIsStoredAndEmittedTwicePerNameWhileMainExists) {
    EXPECT_TRUE(call("get_launcher_progress").value.is_null());
    services::launcher::emit_progress(state, services::launcher::progress(services::launcher::Step::files, "install", 18, "step"));
    EXPECT_EQ(shell->payloads("launcher://progress").size(), 2u);
    EXPECT_EQ(shell->payloads("launcher-progress").size(), 2u);
    auto stored = call("get_launcher_progress");
    // Compared as text, so the order of the keys and the explicit null for speed are part of what
    // is checked.
    EXPECT_EQ(to_compact(stored.value), R"({"stage":"install","percent":18,"detail":"step","speed":null,"step":"files"})");
    ASSERT_TRUE(call("clear_launcher_progress").ok);
    EXPECT_TRUE(call("get_launcher_progress").value.is_null());

    // Empties the recording first; otherwise the four earlier events would be counted with the two
    // expected below.
    shell->clear();
    shell->remove_window("main");
    services::launcher::emit_progress(state, services::launcher::progress(services::launcher::Step::ready, "ready", 100, "done"));
    auto events = shell->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].target, "*");
}

// The commands take no window argument: "main" in the recorded operation is the calling window
// that call() passes along.
TEST_F(CommandsTest, WindowCommandsActOnTheCallingWindow) {
    ASSERT_TRUE(call("start_window_drag").ok);
    ASSERT_TRUE(call("minimize_window").ok);
    auto ops = shell->window_ops();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], std::make_pair(std::string("main"), shell::WindowOp::Drag));
    EXPECT_EQ(ops[1].second, shell::WindowOp::Minimize);
}

TEST_F(CommandsTest, PickGameDirectoryTreatsMissingNullAndBlankAlike) {
    shell->next_folder = "/games";
    // A missing key, an explicit null and a string of spaces all mean that there is no current
    // folder. None may be refused as a bad argument, and each must still lead to the picker's
    // result.
    for (const json& args : {json::object(), json{{"current", nullptr}}, json{{"current", "   "}}}) {
        auto a = call("pick_game_directory", args);
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.value, "/games");
    }
    // With no folder to return, the picker acts as if it had been dismissed. The command then
    // answers null.
    shell->next_folder.reset();
    EXPECT_TRUE(call("pick_game_directory").value.is_null());
}

TEST(SystemMemory, TotalsAreReadAsBytesOrKibibytes) {
    struct Case {
        std::uint64_t total;
        std::uint64_t mb;
    };
    // The unit is told from the size of the number. 17179869184 is taken as bytes, and divided by
    // 1048576 gives 16384 MB. 3145728 is taken as KiB, and divided by 1024 gives 3072 MB. 1048576
    // KiB would be 1024 MB but is raised to the floor of 2048, which is also the result for a
    // total of 0.
    for (auto c : std::vector<Case>{{17179869184ULL, 16384}, {1048576, 2048}, {3145728, 3072}, {0, 2048}}) {
        EXPECT_EQ(services::system::memory_mb_from_total(c.total), c.mb) << c.total;
    }
}

// Runs hwid_for() over combinations of system, processor identifier and machine id files, then
// checks the derived application id by itself, and last the value for the computer running the
// test, of which only the form can be known.
TEST(Hwid, DigestOfProcessorIdentifierMachineIdOrFallback) {
    namespace fs = std::filesystem;
    using services::hwid::hwid_for;
    testing::TempDir dir;
    const fs::path a = dir.write("a", "0123456789abcdef0123456789abcdef\n");
    // The same id as in "a", but in upper case and without the newline. Both must give from_a, so
    // neither difference may reach the hash.
    const fs::path a_upper = dir.write("a-upper", "0123456789ABCDEF0123456789ABCDEF");
    const fs::path b = dir.write("b", "fedcba9876543210fedcba9876543210\n");
    const fs::path empty = dir.write("empty", "");
    const fs::path first_boot = dir.write("first-boot", "uninitialized\n");
    const fs::path zeros = dir.write("zeros", "00000000000000000000000000000000\n");
    // Hexadecimal throughout but 34 digits long, two more than a machine id has, so it must be
    // skipped and not cut to length.
    const fs::path junk = dir.write("junk", "0123456789abcdef0123456789abcdefff\n");
    const fs::path missing = dir / "missing";

    auto digest = [](std::string_view source) { return to_upper_ascii(sha256_hex(source)); };
    const std::string fallback = digest("vellora_launcher_unknown_hwid_v2");
    // SHA-256 of the application-specific id systemd derives from each
    // machine id (HMAC-SHA256 keyed by the id over the application id, as a
    // version 4 UUID), computed independently.
    const std::string from_a = "5A89E19A91595171839AC0A35DDC6978C0958939901E1244E2120F7E5B6A58AA";
    const std::string from_b = "41D77A47D0633857901DE88E81D579F15A9820A6B0836158F30C5AB6DEC2699C";
    struct Case {
        const char* name;
        std::optional<std::string> processor;
        Os os;
        std::vector<fs::path> files;
        std::string expected;
    };
    // On Windows the files are ignored: the first case offers a valid one and still expects the
    // fallback. On Linux a processor identifier that is not blank wins over the files, which are
    // otherwise tried in order until one holds a usable id. Blankness is judged on the trimmed
    // text, yet an accepted value is hashed with its spaces, so " X " is not the same as "X".
    const std::vector<Case> cases = {
        {"windows, unset", std::nullopt, Os::Windows, {a}, fallback},
        {"windows, blank", "   ", Os::Windows, {}, fallback},
        {"windows, spaced value kept as read", " X ", Os::Windows, {}, digest(" X ")},
        {"linux, processor identifier first", " X ", Os::Linux, {a}, digest(" X ")},
        {"linux, machine id", std::nullopt, Os::Linux, {a}, from_a},
        {"linux, upper-case machine id", std::nullopt, Os::Linux, {a_upper}, from_a},
        {"linux, blank processor identifier", "  ", Os::Linux, {b}, from_b},
        {"linux, second file", std::nullopt, Os::Linux, {missing, b}, from_b},
        {"linux, unusable files skipped", std::nullopt, Os::Linux, {empty, first_boot, zeros, junk, a}, from_a},
        {"linux, no machine id", std::nullopt, Os::Linux, {missing, first_boot, junk}, fallback},
        {"linux, nowhere to look", std::nullopt, Os::Linux, {}, fallback},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so each case's variable is undone before the next case sets its
        // own.
        testing::EnvGuard env("PROCESSOR_IDENTIFIER", c.processor);
        EXPECT_EQ(hwid_for(c.os, c.files), c.expected) << c.name;
    }
    // Shows that the spaces do change the digest, without which the " X " cases would pass even
    // for a trimmed value.
    EXPECT_NE(digest("X"), digest(" X "));

    // The machine id itself appears nowhere in what is derived from it.
    std::vector<fs::path> only_a = {a};
    auto app_id = services::hwid::machine_app_specific_id(only_a);
    ASSERT_TRUE(app_id);
    // These are the 32 digits of a UUID without dashes. The 13th is 4, the version, and the 17th
    // is 9, which carries the variant bits.
    EXPECT_EQ(*app_id, "e96a2ae8ac244bc6930dc3b75cbc1820");
    for (std::string_view part : {"0123456789abcdef", "89abcdef0123"}) EXPECT_FALSE(contains(*app_id, part));

    // What this computer yields depends on its own files, so only the form is checked: 64
    // upper-case hexadecimal digits, which is a 32-byte digest, and the same on a second call.
    testing::EnvGuard unset("PROCESSOR_IDENTIFIER", std::nullopt);
    std::string host = services::hwid::current_hwid();
    EXPECT_EQ(host.size(), 64u);
    EXPECT_EQ(host.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(services::hwid::current_hwid(), host) << "stable";
}

}  // namespace
}  // namespace vellora::commands
