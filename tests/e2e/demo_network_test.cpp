// The whole launcher core against the local demo network, through the real
// vellora-cli: two-factor sign-in, catalogue with live status, optional-mod
// selection, install of an assembly whose version inherits from another,
// reinstall, and a launch of the demo game with the runtime the launcher
// downloads and unpacks itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "platform/process.hpp"
#include "support/cli_driver.hpp"
#include "support/sandbox.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::ServeSession;
using testing::TempDir;

// Runs vellora-demo-network and collects what it prints.
class DemoNetwork {
public:
    explicit DemoNetwork(const fs::path& env_file) {
        child_ = platform::ChildProcess::spawn({.program = VELLORA_DEMO_NETWORK_PATH,
                                                .args = {"--data", VELLORA_DEMO_DATA_DIR, "--env-file", env_file.string()},
                                                .pipe_stdout = true});
        // From here the descriptor is this object's to close, which the destructor does once the
        // reader thread has ended.
        fd_ = child_->take_stdout();
        // Started in the constructor body rather than in an initialiser, so mutex_ and out_,
        // declared after reader_, already exist when the thread first touches them.
        reader_ = std::thread([this] {
            char buf[4096];
            ssize_t n;
            // Blocks outside the lock, so contains() and current_code() can run while the child is
            // silent. End of file or a read error ends the loop and with it the thread.
            while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
                std::lock_guard lock(mutex_);
                out_.append(buf, static_cast<std::size_t>(n));
            }
        });
        // Waits up to 200 × 50 ms, about 10 seconds, for the server to announce itself. A timeout
        // is not reported here; the caller has to check contains("listening on") afterwards.
        for (int i = 0; i < 200 && !contains("listening on"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The order matters: the child's exit closes its end of the pipe, which gives the reader its
    // end of file, so join() can return. Closing fd_ comes last because the reader uses it until
    // then.
    ~DemoNetwork() {
        ::kill(child_->pid(), SIGTERM);
        child_->wait();
        reader_.join();
        ::close(fd_);
    }
    bool contains(const std::string& text) {
        std::lock_guard lock(mutex_);
        return out_.find(text) != std::string::npos;
    }
    // The newest two-factor code it printed.
    std::string current_code() {
        std::lock_guard lock(mutex_);
        std::smatch m;
        std::string last;
        // Works on a copy, since the search consumes the text from the front. With codes 111111
        // and then 222222 in the output, the second pass overwrites the first and 222222 is
        // returned; with none printed the result is empty.
        std::string rest = out_;
        static const std::regex code("two-factor code for secure: (\\d{6})");
        while (std::regex_search(rest, m, code)) {
            // Copied before rest is reassigned, because the match holds iterators into rest.
            last = m[1];
            rest = m.suffix();
        }
        return last;
    }

private:
    std::unique_ptr<platform::ChildProcess> child_;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    // Everything the child has printed so far; guarded by mutex_, as the reader thread appends
    // while the test thread searches.
    std::string out_;
};

TEST(DemoNetwork, SignInInstallAndPlay) {
    if (!fs::exists(fs::path(VELLORA_DEMO_DATA_DIR) / ".done")) GTEST_SKIP() << "run scripts/demo-setup.sh first";
    TempDir home;
    TempDir run;  // working directory holding the generated .env
    // Declared before the session, so it is destroyed after it and the network outlives the
    // launcher that talks to it. The env file lands in the directory the session is started in.
    DemoNetwork demo(run / ".env");
    ASSERT_TRUE(demo.contains("listening on"));
    auto game_dir = (home / "games").string();

    ServeSession s({{"HOME", home.path().string()}, {"VELLORA_DEMO_GAME_HEADLESS", "1"}, {"DISPLAY", ""}},
                   run.path().string());
    // The right password without a code must be refused with a request for one. The code for the
    // second attempt is read only after this reply has arrived.
    json two_factor = s.call(1, "login", {{"payload", {{"login", "secure"}, {"password", "secure12345"}, {"remember", true}}}});
    EXPECT_EQ(two_factor.value("err", ""), "TOTP_REQUIRED");
    json signed_in = s.call(2, "login",
                            {{"payload",
                              {{"login", "secure"}, {"password", "secure12345"}, {"remember", true},
                               {"totpCode", demo.current_code()}}}});
    ASSERT_TRUE(signed_in.contains("ok")) << signed_in.dump();
    EXPECT_EQ(signed_in["ok"]["profile"]["nickname"], "SecurePlayer");

    json assemblies = s.call(3, "fetch_assemblies");
    ASSERT_TRUE(assemblies.contains("ok")) << assemblies.dump();
    // Stays null unless an entry matches, which the assertion after the loop turns into a clear
    // stop.
    json magic;
    for (const auto& a : assemblies["ok"]) {
        if (a["name"] == "magic") magic = a;
    }
    ASSERT_FALSE(magic.is_null());
    EXPECT_EQ(magic["online"], true);
    EXPECT_EQ(magic["playersOnline"], 37);

    // Saved before installing, because the jar checked below must come from this selection.
    ASSERT_TRUE(s.call(4, "save_optional_mods", {{"profile", magic}, {"selected", {"minimap"}}}).contains("ok"));
    json installed = s.call(5, "install_assembly", {{"profile", magic}, {"gameDirectory", game_dir}}, std::chrono::seconds(120));
    ASSERT_TRUE(installed.contains("ok")) << installed.dump() << s.stderr_text();
    EXPECT_EQ(installed["ok"]["stage"], "ready");
    EXPECT_TRUE(fs::exists(fs::path(game_dir) / "game/assembly/magic/mods/optional-minimap.jar"));

    // Same profile and directory as before, so nothing may be fetched again. The comma in the
    // prefix pins the whole count to 0.
    json again = s.call(6, "install_assembly", {{"profile", magic}, {"gameDirectory", game_dir}}, std::chrono::seconds(120));
    EXPECT_TRUE(again["ok"]["detail"].get<std::string>().starts_with("Downloaded 0,")) << again.dump();

    // Starts from the launcher's own settings and replaces just the directory, so the launch uses
    // the files installed above.
    json settings = s.call(7, "load_settings")["ok"];
    settings["gameDirectory"] = game_dir;
    json request = {{"profile", magic},
                    {"session", signed_in["ok"]["session"]},
                    {"login", "secure"},
                    {"password", "secure12345"},
                    {"settings", settings}};
    json launched = s.call(8, "launch_minecraft", {{"request", request}}, std::chrono::seconds(300));
    ASSERT_TRUE(launched.contains("ok")) << launched.dump() << s.stderr_text();
    // A state event with payload false marks the end of the game; the log is read after it.
    EXPECT_TRUE(s.wait_for(
        [](const json& l) {
            return l.contains("event") && l["event"] == "minecraft://state" && l["payload"] == false;
        },
        std::chrono::seconds(60)));
    auto log = testing::read_file(home / ".vellora_launcher/launcher.log");
    EXPECT_NE(log.find("[minecraft.stdout] window title: SecurePlayer — magic"), std::string::npos);
    // The child version's own game argument follows the parent's.
    EXPECT_NE(log.find("[minecraft.stdout] arg: --fml.forgeVersion"), std::string::npos);
    // The 1.20.1 document offers quick play: the game joins the entry's server.
    EXPECT_NE(log.find("[minecraft.stdout] joining server 127.0.0.1:25566 (quick play)"), std::string::npos);
    // Also supports the second launch: the same log is searched for this line later, and a match
    // left by this run would satisfy that check too early.
    EXPECT_EQ(log.find("[minecraft.stdout] opened the menu"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(game_dir) / "runtime/jdk21/bin/java"));

    // With joining turned off for the server the game opens its menu.
    const auto games_ended = [&s] {
        const auto states = s.events("minecraft://state");
        return std::count_if(states.begin(), states.end(), [](const json& l) { return l["payload"] == false; });
    };
    // The first run has already left an ended event, so waiting for just any such event could
    // succeed at once. If the count is 1 here, the wait below needs 2.
    const auto ended_before = games_ended();
    // Listed by assembly name; the rest of the request is reused unchanged, so this setting alone
    // accounts for the different outcome.
    request["settings"]["joinOnStartOff"] = json::array({"magic"});
    json at_menu = s.call(9, "launch_minecraft", {{"request", request}}, std::chrono::seconds(300));
    ASSERT_TRUE(at_menu.contains("ok")) << at_menu.dump() << s.stderr_text();
    EXPECT_TRUE(testing::eventually([&] { return games_ended() > ended_before; }, std::chrono::seconds(60)));
    // The game's output reaches the log on its own reader thread.
    EXPECT_TRUE(testing::eventually(
        [&] {
            return testing::read_file(home / ".vellora_launcher/launcher.log").find("[minecraft.stdout] opened the menu") !=
                   std::string::npos;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace vellora
