// A game started from `vellora-cli serve` and the commands that keep coming
// on serve's standard input: the game must not be handed that input. The
// game is the stand-in java, which reads whatever its standard input gives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "services/launcher_install/agent.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_java.hpp"
#include "support/fake_server.hpp"
#include "support/launch_env.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class GameInput : public ::testing::Test {
protected:
    GameInput() {
        // The version's game arguments make the stand-in read its input.
        games.write("game_data/assembly/Main/versions/1.20.1/1.20.1.json",
                    json{{"id", "1.20.1"}, {"mainClass", "Game"}, {"arguments", {{"game", {"--read-input"}}}}}.dump());
        games.write("game_data/assembly/Main/versions/1.20.1/1.20.1.jar", "client");
        games.write(std::string("javaagent/") + services::launcher_install::kAuthlibInjectorFileName, "agent");
        gml.json("POST", "/signin", 200, R"({"data":{"name":"Steve","uuid":"uuid-42","accessToken":"game-token"}})");
        gml.json("POST", "/hwid", 200, "{}");
    }

    Env env() const {
        Env e = gml_launch_env(home.path(), gml);
        e.insert({{"DISCORD_CLIENT_ID", ""}, {"AUTHLIB_INJECTOR_SHA256", ""}, {"ALLOW_EXTERNAL_JAVA", "1"}});
        return e;
    }
    json launch_args() const {
        return {{"request",
                 {{"profile", {{"name", "Main"}, {"minecraftVersion", "1.20.1"}, {"loader", ""}}},
                  {"session", {{"accessToken", "session-token"}, {"login", "Steve"}, {"expiresAtUnix", 0}}},
                  {"login", "Steve"},
                  {"password", "secret"},
                  {"settings",
                   {{"gameDirectory", games.path().string()},
                    {"javaPath", java.string()},
                    {"ramMb", 1024},
                    {"hideLauncherOnGameStart", false},
                    // Keeps java.exe as given on Windows (not javaw.exe).
                    {"debugConsoleEnabled", true}}}}}};
    }

    HomeSandbox sandbox_home;
    TempDir home;
    TempDir games;
    TempDir tools;
    fs::path java = write_fake_java(tools.path() / "bin");
    FakeServer gml;
};

TEST_F(GameInput, EveryCommandSentWhileTheGameRunsIsAnswered) {
    ServeSession s(env(), home.path().string());
    const json launched = s.call(1, "launch_minecraft", launch_args(), 120s);
    ASSERT_TRUE(launched.contains("ok")) << launched.dump() << s.stderr_text();
    auto logged = [&](const std::string& text) {
        return eventually([&] { return s.stderr_text().find(text) != std::string::npos; }, 30s);
    };
    ASSERT_TRUE(logged("[minecraft.stdout] reading input")) << s.stderr_text();

    constexpr int kCommands = 20;
    for (int id = 2; id < 2 + kCommands; ++id) s.send(id, "get_app_version");
    auto answered = [&] {
        int n = 0;
        for (const auto& line : s.lines()) {
            n += line.contains("id") && line["id"].is_number() && line["id"].get<int>() >= 2 && line.value("ok", "") == "0.1.0";
        }
        return n;
    };
    // Only guards a hang: the answers come at once.
    eventually([&] { return answered() == kCommands; }, 30s);
    EXPECT_EQ(answered(), kCommands) << "commands the game took from serve's input are never answered";
    // The game's input was empty from the start.
    EXPECT_TRUE(logged("[minecraft.stdout] input ended after 0 bytes")) << s.stderr_text();
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace vellora::testing
