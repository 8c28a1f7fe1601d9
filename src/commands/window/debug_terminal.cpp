// open_debug_terminal / close_debug_terminal: one console window at a time
// that follows launcher.log, kept in AppState.debug_terminal.
#include <thread>

#include "commands/window/window.hpp"
#include "core/strings.hpp"
#include "platform/terminal.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::window {

ordered_json open_debug_terminal(Call& call) {
    auto& slot = call.state.debug_terminal;
    bool keep = slot.with([](std::shared_ptr<platform::ChildProcess>& held) {
        if (!held) return false;
        try {
            if (!held->try_wait()) return true;  // still running: one terminal at a time
        } catch (const std::exception&) {
            return true;  // state unknown: leave it alone
        }
        held.reset();
        return false;
    });
    if (keep) return nothing();

    auto log_path = storage::launcher_log_path();
    auto command = platform::log_terminal_command(log_path);
    platform::SpawnOptions options;
    options.program = command.program;
    options.args = command.args;
    options.discard_output = true;
    options.new_console = true;
    std::shared_ptr<platform::ChildProcess> child = platform::ChildProcess::spawn(options);
    log_debugf("[launcher.command] debug terminal started: {} (pid {})", command.program, child->pid());
    slot.set(std::move(child));
    return nothing();
}

ordered_json close_debug_terminal(Call& call) {
    auto held = call.state.debug_terminal.with([](std::shared_ptr<platform::ChildProcess>& slot) {
        return std::exchange(slot, nullptr);
    });
    if (!held) return nothing();
    held->terminate();
    // Reaped off the main thread so a slow exit never holds the event loop.
    std::thread([held] {
        try {
            held->wait();
        } catch (...) {
        }
    }).detach();
    return nothing();
}

}  // namespace vellora::commands::window
