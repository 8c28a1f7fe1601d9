// The launch through the real `vellora-cli serve`: Gml sign-in against a
// fake backend, an assembly prepared on disk with a version chain, natives
// and the agent, and a tiny real Java program as the game, with a fake
// Discord listening for the presence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <thread>

#include "archive_builder.hpp"
#include "fake_discord.hpp"
#include "platform/process.hpp"
#include "services/launcher/paths.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_server.hpp"
#include "support/launch_env.hpp"
#include "support/sandbox.hpp"
#include "support/zip_entries.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using vellora::testing::activity_of;
using vellora::testing::ArchiveFormat;
using vellora::testing::eventually;
using vellora::testing::FakeDiscord;
using vellora::testing::FakeServer;
using vellora::testing::ServeSession;
using vellora::testing::TempDir;

namespace {

// Runs a build tool to its end before the next one starts, since each step reads what the previous
// one wrote. The helper returns void because ASSERT_TRUE needs that; a failed assertion leaves
// this helper alone, not its caller.
void run_tool(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    auto child = platform::ChildProcess::spawn({.program = program, .args = args, .working_dir = cwd});
    ASSERT_TRUE(child->wait().success()) << program;
}

// The game prints each argument it was given and the agent prints its
// option, so the output shows the whole command line; it also lists its open
// descriptors. Like the real game of these versions it prints its session
// line, token included.
constexpr const char* kGameSource = R"java(
public class Game {
    public static void main(String[] args) {
        for (String a : args) System.out.println("arg=" + a);
        String token = "", uuid = "";
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals("--accessToken")) token = args[i + 1];
            if (args[i].equals("--uuid")) uuid = args[i + 1];
        }
        System.out.println("(Session ID is token:" + token + ":" + uuid + ")");
        System.out.println("cwd=" + System.getProperty("user.dir"));
        java.io.File[] fds = new java.io.File("/proc/self/fd").listFiles();
        for (java.io.File fd : fds == null ? new java.io.File[0] : fds) {
            try {
                System.out.println("fd=" + fd.getName() + " " + java.nio.file.Files.readSymbolicLink(fd.toPath()));
            } catch (Exception e) {
                // closed while listing (the listing's own descriptor)
            }
        }
        System.err.println("game says goodbye");
    }
}
)java";
// The JVM calls premain before the game's main and passes it the text after "=" in -javaagent, so
// this line of output proves both that the agent was loaded and which option it got.
constexpr const char* kAgentSource = R"(
public class Agent {
    public static void premain(String options) { System.out.println("agent=" + options); }
}
)";

// The compiled jars are shared by the whole suite and only copied from; the folders, the fake
// servers and the request data belong to one test each, so a test may change signin_answer or fill
// the game folder without touching the next.
class LaunchEndToEnd : public ::testing::Test {
protected:
    // Compiling takes a JDK and noticeable time, so it happens once for the suite. The relative
    // paths in the tool arguments resolve against build->path(), the working directory handed to
    // run_tool.
    static void SetUpTestSuite() {
#ifdef _WIN32
        return;  // no JDK under Wine: see SetUp
#endif
        build = new TempDir();
        build->write("src/Game.java", kGameSource);
        build->write("src/Agent.java", kAgentSource);
        // The manifest text must end in a newline: the jar tool drops a last line without one, and
        // the JVM would then find no Premain-Class in agent.jar.
        build->write("agent.mf", "Premain-Class: Agent\n");
        run_tool("javac", {"-d", "classes", "src/Game.java", "src/Agent.java"}, build->path());
        // Only Game.class goes into client.jar and only Agent.class into agent.jar, so the game
        // can start only if the launcher puts client.jar on the classpath.
        run_tool("jar", {"cfe", "client.jar", "Game", "-C", "classes", "Game.class"}, build->path());
        run_tool("jar", {"cfm", "agent.jar", "agent.mf", "-C", "classes", "Agent.class"}, build->path());
    }
    // Where SetUpTestSuite returned early the pointer is still null, and deleting null does
    // nothing.
    static void TearDownTestSuite() {
        delete build;
        build = nullptr;
    }

    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "needs a JDK to build the game; on Windows the launch reaches a stand-in java.exe "
                        "(WindowsProcess, the CLI against the demo network)";
#endif
        // The data and game directories are derived from this profile, and request() sends the
        // same one, so the files prepared here lie where the launcher will look for them.
        profile = {{"name", "Demo Assembly"}, {"minecraftVersion", "1.20.1"}, {"loader", "forge"}};
        const fs::path root = work / "game";
        // The launcher's own path functions give the locations, so the test doesn't repeat their
        // layout. Data holds versions, libraries and natives; the game directory is what the
        // running game must report as its cwd.
        const fs::path data = services::launcher::assembly_data_directory(root, models::ServerProfile::from_json(profile));
        game_dir = services::launcher::assembly_game_directory(root, models::ServerProfile::from_json(profile));
        auto write = [&](const fs::path& path, const std::string& content) {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        };
        // The parent of the chain. Its main class is in none of the jars prepared here, so a
        // launch that failed to take the child's main class would not start. The --username and
        // --version arguments stand only here, which makes their appearance in the output proof
        // that the parent's arguments are kept.
        write(data / "versions/1.20.1/1.20.1.json", json{
            {"id", "1.20.1"}, {"mainClass", "net.minecraft.client.main.Main"}, {"assetIndex", {{"id", "5"}}},
            {"libraries", {{{"name", "com.example:base:1.0"}}}},
            {"arguments", {{"jvm", {"-cp", "${classpath}", "-Xmx8G"}},
                           {"game", {"--username", "${auth_player_name}", "--version", "${version_name}",
                                     "--assetIndex", "${assets_index_name}"}}}}}.dump());
        // The child names its parent through inheritsFrom, replaces the main class with Game and
        // adds its own library and arguments. After merging, ${version_name} must give the child's
        // id: the test looks for arg=1.20.1-forge, not arg=1.20.1.
        write(data / "versions/1.20.1-forge/1.20.1-forge.json", json{
            {"id", "1.20.1-forge"}, {"inheritsFrom", "1.20.1"}, {"mainClass", "Game"},
            {"libraries", {{{"name", "com.example:loader:2.0"}}}},
            {"arguments", {{"jvm", {"-Dnatives=${natives_directory}"}}, {"game", {"--launchTarget", "client"}}}}}.dump());
        fs::copy_file(build->path() / "client.jar", data / "versions/1.20.1-forge/client.jar");
        // Library names map to Maven paths: com.example:base:1.0 becomes
        // com/example/base/1.0/base-1.0.jar. The game uses no class from either library, so any
        // valid jar serves as content.
        fs::create_directories(data / "libraries/com/example/base/1.0");
        fs::create_directories(data / "libraries/com/example/loader/2.0");
        fs::copy_file(build->path() / "agent.jar", data / "libraries/com/example/base/1.0/base-1.0.jar");
        fs::copy_file(build->path() / "agent.jar", data / "libraries/com/example/loader/2.0/loader-2.0.jar");
        // One entry is a native library and one is jar metadata: after the launch the first must
        // be in the natives folder and the second must not.
        write(data / "libraries/org/lwjgl/lwjgl-3.3.1-natives-linux.jar",
              vellora::testing::build_archive(ArchiveFormat::Zip, {{"META-INF/MANIFEST.MF", "m"}, {"liblwjgl.so", "so"}}));
        fs::create_directories(root / "javaagent");
        // The agent lies under the game root, beside the assembly's data directory rather than in
        // it.
        fs::copy_file(build->path() / "agent.jar", root / "javaagent/authlib-injector-1.2.5-alpha-1.jar");
        natives = data / "natives";

        // The handler reads signin_answer when the request arrives, so a test that needs another
        // answer sets it before it starts the session.
        gml.on("POST", "/signin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(signin_answer.dump(), "application/json");
        });
        gml.json("POST", "/hwid", 200, "{}");
    }

    vellora::testing::Env env() const {
        vellora::testing::Env e = vellora::testing::gml_launch_env(home.path(), gml);
        // Discord's socket is looked for in the runtime and temporary directories. Pointing these
        // at ipc, where FakeDiscord listens, leads the launcher to the fake and keeps it away from
        // a Discord running on the machine.
        e.insert({{"XDG_RUNTIME_DIR", ipc.path().string()},
                  {"TMPDIR", ipc.path().string()},
                  {"TMP", ""},
                  {"TEMP", ""},
                  {"DISCORD_CLIENT_ID", "999"},
                  {"LAUNCHER_SITE_URL", "play.example"},
                  {"ALLOW_EXTERNAL_JAVA", "1"}});
        return e;
    }

    // The token in the session here differs from the one in the sign-in answer, "session-token"
    // against "game-token", so a search of the log tells which of the two got out. The javaPath is
    // the machine's own java, which goes together with ALLOW_EXTERNAL_JAVA in env().
    json request(bool hide) const {
        return {{"request",
                 {{"profile", profile},
                  {"session", {{"accessToken", "session-token"}, {"login", "Steve"}, {"expiresAtUnix", 0}}},
                  {"login", "Steve"},
                  {"password", "secret"},
                  {"settings",
                   {{"gameDirectory", (work / "game").string()},
                    {"javaPath", platform::find_in_path("java")->string()},
                    {"ramMb", 1536},
                    {"hideLauncherOnGameStart", hide},
                    {"debugConsoleEnabled", true}}}}}};
    }

    // Owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite. A pointer
    // rather than an object, so that nothing is created on platforms where the suite is skipped.
    static inline TempDir* build = nullptr;
    TempDir work;
    TempDir home;
    TempDir ipc;
    FakeServer gml;
    // Must stay below ipc: members are built in the order of declaration, and this one needs the
    // finished directory's path.
    FakeDiscord discord{ipc.path()};
    json profile;
    fs::path game_dir;
    fs::path natives;
    json signin_answer = {{"data", {{"name", "Steve"}, {"uuid", "uuid-42"}, {"accessToken", "game-token"}}}};
};

// Window operations share one output stream with answers and events; the "window" key tells them
// apart. The order of the stream is kept.
std::vector<json> window_lines(const ServeSession& session) {
    std::vector<json> out;
    for (const auto& line : session.lines()) {
        if (line.contains("window")) out.push_back(line);
    }
    return out;
}

// The values come in order of arrival over the whole session, true for a started game and false
// for an ended one. A caller that runs several launches has to skip the values of earlier ones.
std::vector<bool> state_events(const ServeSession& session) {
    std::vector<bool> out;
    for (const auto& e : session.events("minecraft://state")) {
        if (e["target"] == "*") out.push_back(e["payload"].get<bool>());
    }
    return out;
}

}  // namespace

// Both launches run in one session, first with the launcher hidden and then without. This also
// shows that a finished game leaves a state from which the next can start.
TEST_F(LaunchEndToEnd, GameRunsIsWatchedAndRestoresTheLauncher) {
    struct Case {
        bool hide;
        std::vector<std::string> window_ops;
    };
    const Case cases[] = {{true, {"hide", "show", "focus"}}, {false, {}}};

    ServeSession session(env());
    // The presence is waited for before the first launch, so that the activity of a starting game
    // isn't sent to a connection that is still being set up.
    ASSERT_TRUE(discord.wait_for([](const auto& frames) { return frames.size() >= 2; }))
        << "the presence worker connects at start";
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hide);
        // Lines and events pile up over the session, so the sizes before the launch mark where
        // this launch's share begins.
        const auto before = session.lines().size();
        const std::size_t ended_before = state_events(session).size();
        const json answer = session.call(++id, "launch_minecraft", request(c.hide), std::chrono::seconds(120));
        ASSERT_TRUE(answer.contains("ok")) << answer.dump() << session.stderr_text();
        // The answer to the command comes without waiting for the end of the game, so the end is
        // recognized by two further state events.
        ASSERT_TRUE(eventually([&] { return state_events(session).size() >= ended_before + 2; }, std::chrono::seconds(60)));
        const auto states = state_events(session);
        // Compares only this launch's part. In the second round ended_before is 2 and four events
        // exist, so the slice holds the third and fourth: started, ended.
        EXPECT_EQ(std::vector<bool>(states.begin() + static_cast<long>(ended_before), states.end()),
                  (std::vector<bool>{true, false}));

        // The launcher comes back after the state says the game ended: wait
        // for its window operations rather than read them at once.
        std::vector<std::string> ops;
        auto main_window_ops = [&] {
            // The condition is polled repeatedly and reads the lines from the same start each
            // time; without the clear, operations found by an earlier poll would be counted twice.
            ops.clear();
            const auto lines = session.lines();
            for (std::size_t i = before; i < lines.size(); ++i) {
                if (lines[i].contains("window") && lines[i]["window"] == "main") ops.push_back(lines[i]["op"]);
            }
            // With no operations expected this holds on the first poll, as 0 >= 0, and nothing is
            // waited for.
            return ops.size() >= c.window_ops.size();
        };
        // The result is ignored on purpose: after a timeout the comparison below fails and prints
        // the operations that did arrive.
        eventually(main_window_ops, std::chrono::seconds(10));
        EXPECT_EQ(ops, c.window_ops);

        std::vector<int> percents;
        for (const auto& e : session.events("launcher://progress")) {
            if (e["target"] == "*") percents.push_back(e["payload"]["percent"].get<int>());
        }
        // These steps must be present; others may lie between them, so the check asks for
        // membership and not for an equal list.
        for (int p : {6, 22, 34, 48, 60, 76, 92, 100}) {
            EXPECT_NE(std::find(percents.begin(), percents.end(), p), percents.end()) << p;
        }
    }
    // The game's output reaches the log; reader and waiter lines may
    // interleave, so wait until everything has arrived.
    const std::string agent_line = "[minecraft.stdout] agent=" + gml.url("/authlib");
    // The entries are searched as parts of the log, so "args_count=" fits whatever the count is.
    // "arg=[redacted]" is the value after --accessToken: the argument itself is still passed, only
    // its logged text is masked.
    const std::vector<std::string> expected_lines{
        agent_line, "[minecraft.stdout] arg=--username", "[minecraft.stdout] arg=Steve",
        "[minecraft.stdout] arg=1.20.1-forge", "[minecraft.stdout] arg=--launchTarget",
        "[minecraft.stdout] arg=uuid-42", "[minecraft.stdout] arg=[redacted]", "[minecraft.stdout] arg=--xuid",
        "[minecraft.stdout] cwd=" + game_dir.string(), "[minecraft.stderr] game says goodbye", "args_count=",
        "minecraft process finished status=exit code: 0 username=Steve"};
    eventually([&] {
        const std::string log = session.stderr_text();
        return std::all_of(expected_lines.begin(), expected_lines.end(),
                           [&](const std::string& line) { return log.find(line) != std::string::npos; });
    }, std::chrono::seconds(30));
    // Read once more after the wait, so that each missing line is reported by name instead of one
    // failed wait for all.
    const std::string log = session.stderr_text();
    for (const auto& expected : expected_lines) EXPECT_NE(log.find(expected), std::string::npos) << expected;
    // Meaningful only after the wait above: by then the lines that carry the arguments are in the
    // log, so a token's absence isn't due to reading too early.
    EXPECT_EQ(log.find("session-token"), std::string::npos) << "the session token stays out of the log";
    EXPECT_EQ(log.find("game-token"), std::string::npos) << "the game prints its token; the log masks it";
    // The game holds its standard streams and what Java opens itself, none of
    // the launcher's connections (Gml sign-in, Discord, curl's own sockets).
    std::istringstream log_lines(log);
    int listed = 0;
    for (std::string line; std::getline(log_lines, line);) {
        if (line.find("[minecraft.stdout] fd=") == std::string::npos) continue;
        ++listed;
        EXPECT_EQ(line.find("socket:"), std::string::npos) << line;
    }
    // Descriptors 0, 1 and 2 for each of two games make at least six. Without this lower bound the
    // loop would also pass if no descriptor line had been logged at all.
    EXPECT_GE(listed, 2 * 3) << "both games listed at least their standard streams";
    EXPECT_TRUE(fs::exists(natives / "liblwjgl.so"));
    EXPECT_FALSE(fs::exists(natives / "META-INF"));

    // Game started, then game ended, for each of the two launches.
    ASSERT_TRUE(discord.wait_for([](const auto& frames) {
        int ended = 0;
        for (const auto& f : frames) {
            const json a = activity_of(f.payload);
            if (a.is_object() && a.value("details", "") == "В лаунчере play.example") ++ended;
        }
        return ended == 2;
    }));
    std::vector<std::string> details;
    for (const auto& command : discord.commands()) {
        const json activity = activity_of(command);
        if (!activity.is_object() || !activity.contains("details")) continue;
        details.push_back(activity["details"]);
        // While a game runs the presence carries a start time, from which Discord shows the
        // elapsed time; back in the launcher it must be gone, or the clock would go on.
        if (activity["details"] == "Играет за Steve") {
            EXPECT_EQ(activity["state"], "На сборке Demo Assembly");
            EXPECT_TRUE(activity["timestamps"]["start"].is_number_integer());
            EXPECT_EQ(activity["assets"]["large_text"], "Minecraft");
            EXPECT_EQ(activity["assets"]["small_text"], "Steve");
        }
        if (activity["details"] == "В лаунчере play.example") {
            EXPECT_EQ(activity["state"], "Выбирает сборку");
            EXPECT_FALSE(activity.contains("timestamps"));
        }
    }
    // Only the last four are compared, since the launcher also sends activities before the first
    // game. Two launches give two pairs of playing and back in the launcher.
    const std::vector<std::string> game_part(details.end() - 4, details.end());
    EXPECT_EQ(game_part, (std::vector<std::string>{"Играет за Steve", "В лаунчере play.example", "Играет за Steve",
                                                   "В лаунчере play.example"}));
    EXPECT_EQ(session.finish(), 0);
}

// The game's token, printed by the game in its session line, is in neither
// launcher.log nor the support bundle, though the launcher keeps no session
// on disk that the bundle's redactor could learn it from.
TEST_F(LaunchEndToEnd, TheGameTokenStaysOutOfTheLogAndTheSupportBundle) {
    // Set before the session starts, so this is the token the game receives. It occurs in no other
    // test data, so finding it in a text can only mean that it got out.
    signin_answer["data"]["accessToken"] = "gml-Tk.7d1e90";
    ServeSession session(env());
    const json answer = session.call(1, "launch_minecraft", request(false), std::chrono::seconds(120));
    ASSERT_TRUE(answer.contains("ok")) << answer.dump() << session.stderr_text();
    // The game prints "(Session ID is token:gml-Tk.7d1e90:uuid-42)"; only the token is replaced,
    // and the uuid and the rest of the line stay readable.
    const std::string session_line = "[minecraft.stdout] (Session ID is token:[redacted]:uuid-42)";
    const fs::path log_path = home.path() / ".vellora_launcher/launcher.log";
    std::string log_file;
    // The file may not exist yet and grows while it is polled, so it is read anew each time. Both
    // texts are required because the game's output and its exit are logged independently and may
    // arrive in either order.
    ASSERT_TRUE(eventually([&] {
        log_file = fs::exists(log_path) ? vellora::testing::read_file(log_path) : "";
        return log_file.find(session_line) != std::string::npos &&
               log_file.find("minecraft process finished") != std::string::npos;
    }, std::chrono::seconds(60))) << log_file << session.stderr_text();
    EXPECT_EQ(log_file.find("gml-Tk.7d1e90"), std::string::npos) << log_file;

    // Collected only after the game's lines are in the log file, so the bundle has something to
    // mask.
    const json bundle = session.call(2, "collect_diagnostics", json::object(), std::chrono::seconds(60));
    ASSERT_TRUE(bundle.contains("ok")) << bundle.dump();
    const auto entries = vellora::testing::zip_entries(bundle["ok"].get<std::string>());
    ASSERT_TRUE(entries.contains("launcher.log"));
    // The searched text stops just before the token. It proves that the session line is in the
    // bundle, so the token's absence below can't come from a log without that line.
    EXPECT_NE(entries.at("launcher.log").find("[minecraft.stdout] (Session ID is token:"), std::string::npos);
    for (const auto& [name, text] : entries) {
        EXPECT_EQ(text.find("gml-Tk.7d1e90"), std::string::npos) << name << ":\n" << text;
    }
    EXPECT_EQ(session.finish(), 0);
}

// The request asks for the launcher to be hidden, so a launch that went on in spite of the bad
// answer would show up as window lines too.
TEST_F(LaunchEndToEnd, AnswerWithoutUuidStopsBeforeAnythingIsPrepared) {
    signin_answer = {{"data", {{"name", "Steve"}, {"accessToken", "game-token"}}}};
    ServeSession session(env());
    const json answer = session.call(1, "launch_minecraft", request(true), std::chrono::seconds(60));
    // An answer without "err" yields the empty string here and fails the comparison, so an
    // unexpected success is caught as well.
    EXPECT_EQ(answer.value("err", ""), "gml payload is missing uuid");
    for (const auto& e : session.events("launcher://progress")) {
        // 22 is the last step before preparation shows progress; a normal launch reports 34 next.
        EXPECT_LE(e["payload"]["percent"].get<int>(), 22) << e.dump();
    }
    EXPECT_TRUE(state_events(session).empty());
    EXPECT_TRUE(window_lines(session).empty());
    EXPECT_FALSE(fs::exists(natives));
    // The error log travels on stderr, apart from the answer, and may arrive after it.
    EXPECT_TRUE(eventually([&] {
        return session.stderr_text().find("[launcher.command] launch_minecraft error: gml payload is missing uuid") !=
               std::string::npos;
    }, std::chrono::seconds(10)));
    EXPECT_EQ(session.finish(), 0);
}
