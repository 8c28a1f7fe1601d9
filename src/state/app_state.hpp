#pragma once
// The one state object every command shares, owned by the front end for the
// whole run: the HTTP client, the endpoints, the presence handle, the mutable
// session data, the last progress record, the game-running flag, the
// debug-terminal slot and the stop source of the running install or launch.
// It also carries the shell the core reports through (the "app handle" of
// events and window operations) and owns shutdown: one stop source whose
// token every request, download and wait observes.
//
// The state sits below the services: it holds the HTTP client and the
// presence worker by declaration only, and the layer above builds them
// (lib::make_state).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "config/endpoints.hpp"
#include "core/guarded.hpp"
#include "core/platform.hpp"
#include "models/records.hpp"
#include "platform/process.hpp"
#include "shell/shell.hpp"
#include "state/launch_cancel.hpp"

namespace vellora::services::http {
class Client;
}
namespace vellora::services::discord {
class DiscordPresenceHandle;
}

namespace vellora::state {

struct ServerStatus {
    bool online = false;
    std::optional<std::uint32_t> players_online;
    std::optional<std::uint32_t> players_max;
    bool operator==(const ServerStatus&) const = default;
};

struct CachedStatus {
    std::chrono::steady_clock::time_point obtained;
    ServerStatus status;
};

class AppState {
    // The source whose token the client below was built with.
    std::stop_source shutdown_;
    // Shared with the threads that watch a running game, which may outlive
    // the state (see services/launcher_runtime/supervision.hpp).
    const std::shared_ptr<std::atomic<bool>> running_flag_ = std::make_shared<std::atomic<bool>>(false);

public:
    // What the state holds, built in this order by lib::make_state: the
    // shutdown source, the HTTP client with its token, the endpoints, the
    // Discord presence (may start its worker).
    struct Parts {
        std::stop_source shutdown;
        std::shared_ptr<const services::http::Client> client;
        config::EndpointConfig endpoints;
        std::shared_ptr<services::discord::DiscordPresenceHandle> discord;
        // Stops the presence worker and joins it (see `shut_down`).
        std::function<void()> stop_discord;
    };

    AppState(Parts parts, models::LauncherSettings settings, std::shared_ptr<shell::Shell> shell, Platform platform);
    // Shuts down (see `shut_down`).
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const std::shared_ptr<const services::http::Client> client;
    const config::EndpointConfig endpoints;
    const std::shared_ptr<services::discord::DiscordPresenceHandle> discord;
    Guarded<std::optional<models::AuthSession>> session;
    Guarded<std::optional<models::UserProfile>> profile;
    Guarded<models::LauncherSettings> settings;
    Guarded<std::optional<models::DownloadProgress>> progress;
    Guarded<std::map<std::string, CachedStatus>> server_status_cache;
    std::atomic<bool>& minecraft_running = *running_flag_;
    Guarded<std::shared_ptr<platform::ChildProcess>> debug_terminal;
    // The install or launch preparation that `cancel_launch` stops.
    LaunchCancel launch_cancel;

    bool is_minecraft_running() const { return minecraft_running.load(); }
    const std::shared_ptr<std::atomic<bool>>& minecraft_running_handle() const { return running_flag_; }

    // Requested once the program is closing: every HTTP request of `client`
    // and every wait handed this token ends soon after. An operation that can
    // also be stopped on its own links its stop source to it (core/stop.hpp).
    std::stop_token shutdown_token() const { return shutdown_.get_token(); }
    bool shutting_down() const { return shutdown_.stop_requested(); }
    // Requests the stop and stops the presence worker (joined: it borrows
    // nothing but its queue, and it ends within a short poll). Commands still
    // running end by themselves, the front end decides how long to wait.
    // Safe to call more than once.
    void shut_down();

    // The front end this state reports to.
    shell::Shell& shell() const { return *shell_; }
    const std::shared_ptr<shell::Shell>& shell_handle() const { return shell_; }
    // The platform whose rules the installer and the launch follow.
    const Platform& platform() const { return platform_; }

private:
    std::function<void()> stop_discord_;
    std::shared_ptr<shell::Shell> shell_;
    Platform platform_;
};

// Reads "settings.json"; any problem (missing, unreadable, invalid) gives the
// default record silently.
models::LauncherSettings load_startup_settings();

}  // namespace vellora::state
