#pragma once
// Everything around a running game: the "minecraft://state" event, the main
// window hidden while it runs, its presence activities, the two threads that
// copy its output into the log and the thread that waits for it to end.
#include <cstdint>
#include <memory>
#include <string>

#include "models/launch.hpp"
#include "platform/process.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher_runtime {

inline constexpr const char* kMinecraftStateEvent = "minecraft://state";

// Stores the flag, then emits the event through "main" (when it exists) and
// application-wide.
void emit_minecraft_runtime_state(state::AppState& app, bool running);
void hide_main_window(state::AppState& app);
void show_main_window(state::AppState& app);

models::DiscordActivityPayload game_started_activity(const std::string& player_name, const std::string& assembly_name,
                                                     std::int64_t start_unix);
// "В лаунчере " followed by the network's site (LAUNCHER_SITE_URL).
models::DiscordActivityPayload game_ended_activity();
void update_discord_game_activity(state::AppState& app, const std::string& player_name,
                                  const std::string& assembly_name, std::int64_t start_unix);

// Copies each line of `fd` to the log as "[label] line" on its own detached
// thread, which borrows nothing and closes the descriptor at the end. Does
// nothing for fd < 0.
void spawn_log_reader(int fd, const std::string& label);

// Waits for the game on its own thread, then clears the running state,
// restores the presence and, when `restore_window`, shows the main window.
// The thread is detached and shares ownership of the shell, the running flag
// and the presence handle, so it may outlive the state: a game keeps running
// after the launcher closes.
void spawn_minecraft_waiter(state::AppState& app, std::unique_ptr<platform::ChildProcess> child,
                            std::string player_name, bool restore_window);

}  // namespace vellora::services::launcher_runtime
