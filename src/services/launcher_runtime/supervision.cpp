/*
 * Follows a started game from its output to its exit and keeps the launcher's window, running flag
 * and Discord presence in step with it. Output descriptors go to detached threads that split the
 * bytes into log lines, while another detached thread blocks on the process and then publishes the
 * end of the game. That waiter works on shared handles collected before it starts, not on the
 * application state. State changes go through one routine that stores the flag and emits the
 * event, whether they come from the caller's thread or the waiter.
 */
#include "services/launcher_runtime/supervision.hpp"

#include <unistd.h>

#include <thread>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/discord/presence.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher_runtime {

namespace {

inline constexpr std::size_t kReadBufferSize = 8 * 1024;

void log_game_line(const std::string& label, std::string line) {
    // Lines were split at the line feed alone, so text ending in CRLF still carries its carriage
    // return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    log_debug("[" + label + "] " + utf8_lossy(line));
}

// Collects chunks in `pending` and logs whatever ends in a line feed. If one read gives "ab\ncd"
// and the next "ef\n", the log gets "ab" and then "cdef". It returns once read reports end of file
// or an error, and the descriptor is closed on the way out.
void read_lines(int fd, const std::string& label) {
    std::string pending;
    char buffer[kReadBufferSize];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt a blocking read before any byte arrives; that is no end of
        // output, so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            log_game_line(label, pending.substr(start, nl - start));
        }
        // Only the unfinished tail stays, ready to be completed by the next chunk. Without a line
        // feed `start` is still 0 and nothing is removed.
        pending.erase(0, start);
    }
    // The last line may lack a line feed, for example when the game dies in mid-output.
    if (!pending.empty()) log_game_line(label, pending);
    ::close(fd);
}

}  // namespace

namespace {

// What the waiter touches, owned by it: the game may outlive the state (the
// launcher closing while it runs), so nothing here borrows from AppState.
struct GameWatch {
    std::shared_ptr<shell::Shell> shell;
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<discord::DiscordPresenceHandle> discord;
};

// The flag is stored before the events go out, so a handler that reads it in response to the event
// finds the new value.
void publish_running(shell::Shell& shell, std::atomic<bool>& flag, bool running) {
    flag.store(running);
    if (shell.has_window(shell::kMainWindow)) shell.emit(shell::kMainWindow, kMinecraftStateEvent, running);
    shell.emit(shell::kEveryWindow, kMinecraftStateEvent, running);
}

// Runs on the waiter thread as well as on the caller's, so window failures are caught here: an
// exception leaving a detached thread would terminate the launcher. Focus is tried only after Show
// succeeded, and failing to focus is not worth a log entry.
void show_window(shell::Shell& shell) {
    if (!shell.has_window(shell::kMainWindow)) return;
    try {
        shell.window(shell::kMainWindow, shell::WindowOp::Show);
    } catch (const std::exception& e) {
        log_debugf("failed to show launcher window: {}", chain_text(e));
        return;
    }
    try {
        shell.window(shell::kMainWindow, shell::WindowOp::Focus);
    } catch (const std::exception&) {
    }
}

}  // namespace

void emit_minecraft_runtime_state(state::AppState& app, bool running) {
    publish_running(app.shell(), app.minecraft_running, running);
}

void hide_main_window(state::AppState& app) {
    auto& shell = app.shell();
    if (!shell.has_window(shell::kMainWindow)) return;
    try {
        shell.window(shell::kMainWindow, shell::WindowOp::Hide);
    } catch (const std::exception& e) {
        log_debugf("failed to hide launcher window: {}", chain_text(e));
    }
}

void show_main_window(state::AppState& app) { show_window(app.shell()); }

models::DiscordActivityPayload game_started_activity(const std::string& player_name, const std::string& assembly_name,
                                                     std::int64_t start_unix) {
    models::DiscordActivityPayload payload;
    payload.details = "Играет за " + player_name;
    payload.state = "На сборке " + trim(assembly_name);
    // A negative start time is raised to 0; other values pass unchanged.
    payload.start_timestamp = start_unix < 0 ? 0 : start_unix;
    payload.large_image_text = "Minecraft";
    payload.small_image_text = player_name;
    return payload;
}

models::DiscordActivityPayload game_ended_activity() {
    models::DiscordActivityPayload payload;
    payload.details = "В лаунчере " + config::env_string("LAUNCHER_SITE_URL", "vellora.example");
    payload.state = "Выбирает сборку";
    return payload;
}

void update_discord_game_activity(state::AppState& app, const std::string& player_name,
                                  const std::string& assembly_name, std::int64_t start_unix) {
    if (app.discord) app.discord->set_activity(game_started_activity(player_name, assembly_name, start_unix));
}

void spawn_log_reader(int fd, const std::string& label) {
    if (fd < 0) return;
    try {
        // Both values are captured by copy because the caller's label may be gone while the thread
        // still reads. Once the thread has started, it alone closes the descriptor.
        std::thread([fd, label] { read_lines(fd, label); }).detach();
    } catch (const std::exception& e) {
        // The game keeps running; only its output is lost (and the pipe
        // closed, so the game never blocks on a full one).
        log_debugf("failed to start the {} reader: {}", label, e.what());
        ::close(fd);
    }
}

void spawn_minecraft_waiter(state::AppState& app, std::unique_ptr<platform::ChildProcess> child,
                            std::string player_name, bool restore_window) {
    // These handles are taken while the state is certainly alive; the thread later uses them
    // instead of `app`.
    GameWatch watch{app.shell_handle(), app.minecraft_running_handle(), app.discord};
    auto waiter = [watch, player_name, restore_window](std::unique_ptr<platform::ChildProcess> process) {
        // Both outcomes clear the running flag, so a failed wait does not leave the launcher
        // believing a game is active. The presence changes only when the wait succeeded, and the
        // window is restored after either.
        try {
            auto status = process->wait();
            log_debugf("minecraft process finished status={} username={}", status.describe(), player_name);
            publish_running(*watch.shell, *watch.running, false);
            if (watch.discord) watch.discord->set_activity(game_ended_activity());
        } catch (const std::exception& e) {
            log_debugf("minecraft process wait failed username={} error={}", player_name, chain_text(e));
            publish_running(*watch.shell, *watch.running, false);
        }
        if (restore_window) show_window(*watch.shell);
    };
    // The process handle moves into the thread only once it exists, so a
    // failed start still leaves it here to report on.
    auto shared = std::make_shared<std::unique_ptr<platform::ChildProcess>>(std::move(child));
    try {
        // The closure holds its own reference to `shared`, which keeps the process handle alive
        // after this function returns and the thread is detached.
        std::thread([waiter, shared] { waiter(std::move(*shared)); }).detach();
    } catch (const std::exception& e) {
        // Nobody could tell when the game ends: report it as no longer
        // watched rather than running forever.
        log_debugf("minecraft process wait failed username={} error={}", player_name, e.what());
        // This is still the caller's thread, so `app` can be used directly instead of the shared
        // handles.
        emit_minecraft_runtime_state(app, false);
        if (restore_window) show_main_window(app);
    }
}

}  // namespace vellora::services::launcher_runtime
