// Launch preparation failures: each stops the launch with its message and
// the progress reached so far.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "lib/startup.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_runtime/launch.hpp"
#include "state/app_state.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using vellora::testing::EnvGuard;
using vellora::testing::TempDir;

namespace {

// Creates the missing parents first, because opening a stream doesn't create directories. An
// existing file is overwritten.
void put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// Calls launch_minecraft directly with a ready sign-in answer, so no server is needed. Each case
// gets one check further than the last or fails it in another way, and the percent shows how far
// the launch came.
TEST(LaunchPreparation, FailuresStopWithTheirMessage) {
    struct Case {
        const char* what;
        // Receives the assembly's data directory, which already exists when this runs.
        std::function<void(const fs::path& data)> setup;
        std::string message;  // "{data}" and "{json}" stand for the paths
        int last_percent;
    };
    // In order: no document, one that doesn't parse, one whose main class is only blanks and so
    // counts as missing, and a valid one that names no libraries. The last passes the version
    // checks and stops at 76.
    const std::vector<Case> cases = {
        {"no version document", [](const fs::path&) {}, "version json not found in {data}", 22},
        {"broken document", [](const fs::path& d) { put(d / "versions/1.20.1/1.20.1.json", "{"); },
         "failed to parse version json {json}", 34},
        {"no main class", [](const fs::path& d) { put(d / "versions/1.20.1/1.20.1.json", R"({"id":"1.20.1","mainClass":"  "})"); },
         "mainClass is missing in {json}", 34},
        {"nothing to put on the classpath", [](const fs::path& d) { put(d / "versions/1.20.1/1.20.1.json", R"({"id":"1.20.1","mainClass":"Main"})"); },
         "classpath is empty for 1.20.1", 76},
    };
    EnvGuard external("ALLOW_EXTERNAL_JAVA", "1");
    EnvGuard discord("DISCORD_CLIENT_ID", "");
    vellora::testing::HomeSandbox home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that a document written for one isn't found by the next.
        TempDir games;
        // A player's folder name: the settings hold it as UTF-8 text, which
        // must become the same folder again (not the system code page's idea of it).
        const fs::path root = games.path() / u8"Мои игры";
        models::LaunchRequest request;
        request.profile.name = "Demo";
        request.profile.minecraft_version = "1.20.1";
        request.settings.game_directory = platform::path_text(root);
        request.settings.java_path = "/nonexistent/java";
        // Derived from the profile, so its name and version have to be set before this call.
        const fs::path data = services::launcher::assembly_data_directory(root, request.profile);
        fs::create_directories(data);
        // Present in every case, so that a missing agent is not what stops the launch.
        put(root / "javaagent/authlib-injector-1.2.5-alpha-1.jar", "jar");
        c.setup(data);

        auto shell = std::make_shared<vellora::testing::RecordingShell>();
        // The pointer owns the state and has to live until the checks after the launch; app only
        // refers to it.
        auto owned_app = lib::make_state(models::LauncherSettings::defaults(), shell);
        state::AppState& app = *owned_app;
        const json answer{{"uuid", "u"}, {"accessToken", "t"}};
        std::string message = c.message;
        message = replace_all(message, "{data}", platform::path_text(data));
        // The message shows the path in the platform's own form. The literal's forward slashes
        // become backslashes on Windows; on Linux nothing changes.
        message = replace_all(message, "{json}", platform::path_text((data / "versions/1.20.1/1.20.1.json").make_preferred()));
        try {
            services::launcher_runtime::launch_minecraft(app, request, answer);
            ADD_FAILURE() << "launch went ahead";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), message);
        }
        const auto progress = app.progress.get();
        ASSERT_TRUE(progress);
        EXPECT_EQ(static_cast<int>(progress->percent), c.last_percent);
        // A failed preparation must leave the launcher usable: not marked as having a running
        // game, and its window neither hidden nor shown again.
        EXPECT_FALSE(app.minecraft_running.load());
        EXPECT_TRUE(shell->window_ops().empty());
    }
}
