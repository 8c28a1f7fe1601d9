#pragma once
// In-process install fixture: a sandboxed home, a fake file host that also
// serves the optional-mod catalogue and the agent jar, a folder for the
// game directory, and the application state (Windows x64 rules) built
// against them. Timings are short so retries cost milliseconds.
#include <gtest/gtest.h>

#include <memory>

#include "lib/startup.hpp"
#include "models/progress.hpp"
#include "services/launcher_install/download.hpp"
#include "services/launcher_manifest/fetch.hpp"
#include "state/app_state.hpp"
#include "support/fake_file_host.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {

class InstallFixture : public ::testing::Test {
protected:
    // Progress records as emitted (each once: the application-wide copy).
    std::vector<models::DownloadProgress> records() const {
        std::vector<models::DownloadProgress> out;
        for (const auto& e : shell->events()) {
            if (e.target == "*" && e.event == "launcher-progress") {
                out.push_back(models::DownloadProgress::from_json(json::parse(e.payload.dump())));
            }
        }
        return out;
    }
    std::vector<std::string> details() const {
        std::vector<std::string> out;
        for (const auto& r : records()) out.push_back(r.detail.value_or(""));
        return out;
    }

    services::launcher_install::ManifestWorkItem job(const std::string& relative, const std::string& url,
                                                     const std::string& sha256) const {
        return {.relative_path = relative, .target_path = games.path() / relative, .url = url, .sha256 = sha256,
                .size = 0};
    }

    HomeSandbox home;
    FakeFileHost host;
    EnvGuard mods_url{"OPTIONAL_MODS_URL", host.url("/api/optional-mods")};
    EnvGuard agent_url{"AUTHLIB_INJECTOR_URL", host.url("/agent/authlib-injector.jar")};
    EnvGuard agent_sha{"AUTHLIB_INJECTOR_SHA256", std::nullopt};
    EnvGuard no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    TempDir games;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::unique_ptr<state::AppState> app =
        lib::make_state(models::LauncherSettings::defaults(), shell, Platform::windows_x64());
    services::launcher_install::DownloadTimings fast{
        .attempts = 3, .retry_step = std::chrono::milliseconds(5), .stall_timeout = std::chrono::seconds(1), .workers = 4};
    services::launcher_install::DownloadPlan assembly_plan{
        .phase = services::launcher_install::InstallPhase::assembly_files, .timings = fast};
    services::launcher_install::DownloadPlan game_plan{.phase = services::launcher_install::InstallPhase::game_files,
                                                       .timings = fast};
    services::launcher_manifest::FetchTimings fast_fetch{
        .attempts = 3, .attempt_limit = std::chrono::milliseconds(1000), .backoff = std::chrono::milliseconds(5)};
};

}  // namespace vellora::testing
