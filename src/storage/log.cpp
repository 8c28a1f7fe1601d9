#include "storage/log.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/strings.hpp"
#include "shell/shell.hpp"
#include "storage/storage.hpp"

namespace vellora {
namespace {

struct LogEmitter {
    std::once_flag once;
    std::shared_ptr<shell::Shell> shell;  // written once, inside `once`
    std::atomic<shell::Shell*> ready{nullptr};
};

LogEmitter& log_emitter() {
    static LogEmitter emitter;
    return emitter;
}

}  // namespace

std::string log_line_for(const std::string& message) {
    if (trim_start(message).starts_with("[")) return message;
    return "[launcher.service] " + message;
}

void log_debug(const std::string& message) {
    std::string line = log_line_for(message);
    std::string with_newline = line + "\n";
    // A single write keeps lines of concurrent threads apart on the terminal.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, with_newline.data(), with_newline.size());
    try {
        storage::append_log_line(line);
    } catch (...) {
    }
    if (auto* shell = log_emitter().ready.load(std::memory_order_acquire)) {
        try {
            shell->emit(shell::kEveryWindow, kLogEvent, ordered_json(line));
        } catch (...) {
        }
    }
}

void set_log_emitter(std::shared_ptr<shell::Shell> shell) {
    auto& emitter = log_emitter();
    std::call_once(emitter.once, [&] {
        emitter.shell = std::move(shell);
        emitter.ready.store(emitter.shell.get(), std::memory_order_release);
    });
    try {
        storage::launcher_log_path();
    } catch (...) {
    }
}

}  // namespace vellora
