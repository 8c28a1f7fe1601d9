// The vellora-cli contract that operators' scripts and the end-to-end tests drive.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "models/settings.hpp"
#include "platform/system_language.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_server.hpp"
#include "support/hostile_answers.hpp"
#include "support/sandbox.hpp"
#include "support/silent_server.hpp"

namespace vellora {
namespace {

using testing::Env;
using testing::run_cli;
using testing::ServeSession;
using testing::TempDir;

Env quiet_env(const TempDir& home) {
    // No network anywhere: every address points at a closed local port.
    return {{"HOME", home.path().string()},
            {"DISCORD_CLIENT_ID", ""},
            {"LAUNCHER_LOGIN_URL", "http://127.0.0.1:9/login"},
            {"VELLORA_PROJECT_DIR", ""},
            // The first start's language follows these; none names one of ours.
            {"LANGUAGE", ""},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"LANG", "C.UTF-8"}};
}

// The language a first start speaks under quiet_env: Russian, as none of
// its locales is one of ours; on Windows the user's UI languages decide,
// whatever the environment says.
std::string first_start_language() {
#ifdef _WIN32
    return models::language_for_locales(platform::preferred_locales());
#else
    return "ru";
#endif
}

TEST(Cli, InvokeContract) {
    TempDir home;
    auto env = quiet_env(home);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_prefix;
    };
    std::vector<Case> cases = {
        {{"--version"}, 0, "0.1.0\n"},
        {{"invoke", "get_app_version"}, 0, "{\"ok\":\"0.1.0\"}\n"},
        {{"invoke", "get_launcher_progress"}, 0, "{\"ok\":null}\n"},
        {{"invoke", "Get_App_Version"}, 1, "{\"err\":"},
        {{"invoke", "login", "{}"}, 1, "{\"err\":\"invalid args `payload` for command `login`"},
        {{"invoke", "load_settings"},
         0,
         "{\"ok\":{\"language\":\"" + first_start_language() + "\",\"gameDirectory\":" +
             json((home.path() / ".vellora").string()).dump()},
        {{"invoke"}, 2, ""},
        {{"invoke", "get_app_version", "[1]"}, 2, ""},
        {{"invoke", "get_app_version", "{bad"}, 2, ""},
        {{"frobnicate"}, 2, ""},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args, env);
        EXPECT_EQ(r.exit_code, c.code) << c.args.back() << "\n" << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out_prefix)) << r.out;
        if (c.code == 2) {
            EXPECT_EQ(r.out, "");  // bad usage prints nothing on the protocol channel
        }
    }
    auto settings = run_cli({"invoke", "load_settings"}, env);
    auto value = json::parse(settings.out)["ok"];
    EXPECT_EQ(value["theme"], "vellora-dark");
    EXPECT_EQ(value["ramMb"], 4096);
    EXPECT_EQ(value["hideLauncherOnGameStart"], true);
    EXPECT_EQ(value["closeToTray"], true);
}

#ifndef _WIN32
// Until settings are saved, the launcher speaks the system's language when
// it is one of its own; saved settings keep theirs. (Windows reads the
// user's UI languages, not the environment.)
TEST(Cli, FirstStartSpeaksTheSystemsLanguage) {
    struct Case {
        const char* name;
        Env locale;
        const char* saved;
        std::string language;
    } cases[] = {
        {"Ukrainian system", {{"LANG", "uk_UA.UTF-8"}}, nullptr, "uk"},
        {"English over LC_ALL", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, nullptr, "en"},
        {"LANGUAGE's first known entry", {{"LANGUAGE", "de:en_US:ru"}, {"LANG", "de_DE.UTF-8"}}, nullptr, "en"},
        {"a language of none of ours", {{"LANG", "de_DE.UTF-8"}}, nullptr, "ru"},
        {"saved settings win", {{"LANG", "uk_UA.UTF-8"}}, "en", "en"},
    };
    for (const auto& c : cases) {
        TempDir home;
        auto env = quiet_env(home);
        for (const auto& [key, value] : c.locale) env[key] = value;
        if (c.saved) {
            std::filesystem::create_directories(home / ".vellora_launcher");
            std::ofstream(home / ".vellora_launcher/settings.json") << json{{"language", c.saved}}.dump();
        }
        auto r = run_cli({"invoke", "load_settings"}, env);
        ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
        EXPECT_EQ(json::parse(r.out)["ok"]["language"], c.language) << c.name;
    }
}
#endif

TEST(Cli, InvokeWritesEventsToTheEventsFile) {
    TempDir home;
    auto events = home / "events.jsonl";
    auto r = run_cli({"invoke", "start_window_drag", "--events", events.string()}, quiet_env(home));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto text = testing::read_file(events);
    EXPECT_NE(text.find(R"({"window":"main","op":"drag"})"), std::string::npos) << text;
}

TEST(Cli, ServeAnswersEachLineWithItsIdAndExitsAtEndOfInput) {
    TempDir home;
    ServeSession s(quiet_env(home));
    s.send(1, "get_app_version");
    s.send_raw(R"({"id":"two","cmd":"load_settings","args":{}})");
    s.send(3, "no_such_command");
    s.send_raw("{not json");
    s.send(4, "minimize_window");
    EXPECT_EQ(s.answer(1)["ok"], "0.1.0");
    EXPECT_EQ(s.answer(3).value("err", ""), "command no_such_command not found");
    EXPECT_TRUE(s.answer(4)["ok"].is_null());
    EXPECT_EQ(s.finish(), 0);
    auto lines = s.lines();
    bool saw_two = false, saw_invalid = false, saw_window = false;
    for (const auto& l : lines) {
        if (l.contains("id") && l["id"] == "two") saw_two = l["ok"]["language"] == first_start_language();
        if (l.contains("id") && l["id"].is_null()) saw_invalid = l.contains("err");
        if (l.contains("window")) saw_window = l == json{{"window", "main"}, {"op", "minimize"}};
    }
    EXPECT_TRUE(saw_two);
    EXPECT_TRUE(saw_invalid);
    EXPECT_TRUE(saw_window);
}

TEST(Cli, ServeStreamsLogLinesAsEvents) {
    TempDir home;
    ServeSession s(quiet_env(home));
    s.call(1, "reset_assembly_files", json{{"profile", {{"name", "Main"}}}, {"gameDirectory", home.path().string()}});
    s.finish();
    bool tagged = false;
    for (const auto& e : s.events("launcher://log")) {
        EXPECT_EQ(e["target"], "*");
        if (e["payload"].get<std::string>().starts_with("[")) tagged = true;
    }
    EXPECT_TRUE(tagged);
}

TEST(Cli, DeeplyNestedInputEndsInAnAnswerNotASignal) {
    TempDir home;
    testing::FakeServer server;
    const std::string deep = testing::deeply_nested();
    // One argument may hold at most 128 KiB.
    const std::string deep_args = testing::deeply_nested(10000);
    server.json("GET", "/news", 200, deep);
    server.json("GET", "/assemblies-manifest", 200, deep);
    auto env = quiet_env(home);
    env["NEWS_LIST_URL"] = server.url("/news");
    env["ASSEMBLIES_MANIFEST_URL"] = server.url("/assemblies-manifest");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_prefix;
    };
    const std::vector<Case> cases = {
        {{"invoke", "fetch_news"}, 1, R"({"err":"json parse failed for )" + server.url("/news") + " body=[[[["},
        {{"invoke", "fetch_assemblies"}, 1, R"({"err":"json parse failed for )"},
        {{"invoke", "get_app_version", deep_args}, 2, ""},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args, env);
        EXPECT_EQ(r.exit_code, c.code) << c.args[1] << "\n" << r.err;  // -1: ended by a signal
        EXPECT_TRUE(r.out.starts_with(c.out_prefix)) << r.out.substr(0, 200);
        EXPECT_LT(r.out.size(), 8192u) << "the body in the message is cut";
    }
    EXPECT_NE(run_cli({"invoke", "get_app_version", deep_args}, env).err.find("JSON nested too deeply"), std::string::npos);

    ServeSession s(env);
    s.send_raw(R"({"id":1,"cmd":"get_app_version","args":)" + deep + "}");
    s.send(2, "get_app_version");
    EXPECT_EQ(s.answer(2)["ok"], "0.1.0");
    EXPECT_EQ(s.finish(), 0);
    bool refused = false;
    for (const auto& line : s.lines()) {
        refused = refused || line.value("err", "") == "invalid request: JSON nested too deeply";
    }
    EXPECT_TRUE(refused);
}

// Eight requests to a server that accepts and never answers are in flight:
// local commands still answer at once, and after the end of input serve
// waits for the stalled ones, which end at the client's stall limit with
// an answer that says so.
TEST(Cli, LocalCommandsAnswerWhileRequestsStall) {
    using namespace std::chrono_literals;
    TempDir home;
    testing::SilentServer silent;
    auto env = quiet_env(home);
    for (const char* key : {"NEWS_LIST_URL", "ASSEMBLIES_MANIFEST_URL", "LAUNCHER_LOGIN_URL", "LAUNCHER_REGISTER_URL",
                            "LAUNCHER_STATUS_URL"}) {
        env[key] = silent.url(std::string("/") + key);
    }
    env["LAUNCHER_UPDATE_URL"] = silent.url("/update/{{target}}/{{arch}}/{{current_version}}");
    const json sign_in = {{"payload", {{"login", "player"}, {"password", "secret"}, {"remember", false}}}};
    const json sign_up = {
        {"payload", {{"login", "player"}, {"email", "player@vellora.example"}, {"password", "secret1"}, {"confirmPassword", "secret1"}}}};
    struct Call {
        const char* cmd;
        json args;
    };
    const std::vector<Call> stalled = {
        {"fetch_news", json::object()}, {"fetch_news", json::object()},      {"fetch_assemblies", json::object()},
        {"fetch_assemblies", json::object()}, {"login", sign_in},             {"login", sign_in},
        {"register", sign_up},         {"check_launcher_update", json::object()},
    };
    ServeSession s(env);
    for (std::size_t i = 0; i < stalled.size(); ++i) s.send(static_cast<int>(i + 1), stalled[i].cmd, stalled[i].args);
    for (int i = 0; i < 600 && silent.accepted() < stalled.size(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_GE(silent.accepted(), stalled.size()) << s.stderr_text();

    auto settings = s.call(101, "load_settings");
    ASSERT_TRUE(settings.contains("ok")) << settings.dump();
    EXPECT_TRUE(s.call(102, "save_settings", {{"settings", settings["ok"]}}).contains("ok"));
    EXPECT_GT(s.call(103, "get_system_memory_mb").value("ok", 0), 0);
    EXPECT_TRUE(s.call(104, "logout").contains("ok"));

    std::set<int> answered_early;
    for (const auto& line : s.lines()) {
        if (line.contains("id") && line["id"].is_number() && line["id"].get<int>() <= 8) answered_early.insert(line["id"].get<int>());
    }
    EXPECT_TRUE(answered_early.empty()) << "the local commands must not wait for the stalled ones";

    // Only guards a hang: the stall limit is 30 s.
    EXPECT_EQ(s.finish(120s), 0);
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        EXPECT_TRUE(s.answer(static_cast<int>(i + 1), 1s).contains("err")) << stalled[i].cmd;
    }
    // What the player reads is the stall, not the "request failed for" around it.
    for (int id : {1, 3, 5, 7}) {
        EXPECT_EQ(s.answer(id, 1s).value("err", ""), "no data from 127.0.0.1 for 30 s") << stalled[id - 1].cmd;
    }
}

// A server that answers each request to `path` only when the test lets it
// (or after a minute, so that a failing test still ends).
class HeldServer {
public:
    explicit HeldServer(const std::string& path, std::chrono::milliseconds delay = std::chrono::minutes(1))
        : path_(path) {
        server_.on("GET", path, [this, delay](const httplib::Request&, httplib::Response& res) {
            ++arrived_;
            const auto until = std::chrono::steady_clock::now() + delay;
            while (!released_ && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content("[]", "application/json");
        });
    }
    ~HeldServer() { released_ = true; }
    std::string url() const { return server_.url(path_); }
    unsigned arrived() const { return arrived_; }

private:
    std::string path_;
    std::atomic<unsigned> arrived_{0};
    std::atomic<bool> released_{false};
    testing::FakeServer server_;  // last: stops before the flags go
};

// End of input is how a pipeline ends: serve answers every command it read
// before it exits, however long the answers take.
TEST(Cli, EndOfInputWaitsForEveryAnswer) {
    using namespace std::chrono_literals;
    TempDir home;
    HeldServer news("/news", 1500ms);
    HeldServer catalogue("/assemblies-manifest", 1500ms);
    auto env = quiet_env(home);
    env["NEWS_LIST_URL"] = news.url();
    env["ASSEMBLIES_MANIFEST_URL"] = catalogue.url();
    ServeSession s(env);
    s.send(1, "fetch_news");
    s.send(2, "fetch_assemblies");
    s.send(3, "get_app_version");
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s.answer(1, 1s), json({{"id", 1}, {"ok", json::array()}})) << s.stderr_text();
    EXPECT_EQ(s.answer(2, 1s), json({{"id", 2}, {"ok", json::array()}})) << s.stderr_text();
    EXPECT_EQ(s.answer(3, 1s), json({{"id", 3}, {"ok", "0.1.0"}}));
}

// SIGINT and SIGTERM stop serve at once: the commands under way are
// cancelled and still answered, and the exit code tells which signal came.
TEST(Cli, StopSignalsCancelWhatRunsAndExit) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGINT or SIGTERM to send to another process";
#else
    using namespace std::chrono_literals;
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir home;
        HeldServer news("/news");
        auto env = quiet_env(home);
        env["NEWS_LIST_URL"] = news.url();
        ServeSession s(env);
        s.send(1, "fetch_news");
        s.send(2, "fetch_news");
        ASSERT_TRUE(testing::eventually([&] { return news.arrived() == 2; }, 30s)) << s.stderr_text();
        ASSERT_EQ(::kill(s.pid(), signal), 0);
        // Only guards a hang: the held answers would come after a minute.
        EXPECT_EQ(s.finish(50s), 128 + signal) << s.stderr_text();
        for (int id : {1, 2}) EXPECT_EQ(s.answer(id, 1s), json({{"id", id}, {"err", "cancelled"}, {"errKind", "cancelled"}}));
    }
#endif
}

}  // namespace
}  // namespace vellora
