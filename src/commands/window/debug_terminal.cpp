// open_debug_terminal / close_debug_terminal: one console window at a time
// that follows launcher.log, kept in AppState.debug_terminal.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/ranges.h>

#include "commands/window/window.hpp"
#include "core/strings.hpp"
#include "platform/terminal.hpp"
#include "platform/utf8_path.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::commands::window {
namespace {

// The terminal follows this file, so it must exist before it starts.
void touch_log(const std::filesystem::path& path) {
#ifdef _WIN32
    int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
    if (fd < 0) throw Error(std::strerror(errno));
    ::close(fd);
}

platform::TerminalCommand terminal_command(const std::string& log_path) {
#ifdef _WIN32
    return platform::windows_terminal_command(log_path);
#else
    auto found = platform::find_linux_terminal(log_path);
    if (!found) {
        fail("no terminal emulator found (tried {})", fmt::join(platform::linux_terminal_emulators(), ", "));
    }
    return *found;
#endif
}

}  // namespace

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
    touch_log(log_path);
    auto command = terminal_command(platform::path_text(log_path));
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
