#include "storage/log.hpp"
#include "storage/log_secrets.hpp"

#include <unistd.h>

#include <mutex>

#include "core/guarded.hpp"
#include "core/secret_values.hpp"
#include "core/strings.hpp"
#include "shell/shell.hpp"
#include "storage/storage.hpp"

namespace vellora {
namespace {

// The emitter owns the shell it emits through. It is never destroyed: lines
// may come from detached threads (a running game's readers) until the very
// end of the process, after static destructors have started.
struct LogEmitter {
    std::mutex mutex;
    std::shared_ptr<shell::Shell> shell;
};

LogEmitter& log_emitter() {
    static auto* emitter = new LogEmitter();
    return *emitter;
}

std::shared_ptr<shell::Shell> current_emitter() {
    auto& emitter = log_emitter();
    std::lock_guard lock(emitter.mutex);
    return emitter.shell;
}

// Never destroyed either, for the same reason.
Guarded<SecretValues>& log_secrets() {
    static auto* secrets = new Guarded<SecretValues>();
    return *secrets;
}

std::string tagged(const std::string& message) {
    if (trim_start(message).starts_with("[")) return message;
    return "[launcher.service] " + message;
}

}  // namespace

std::string log_line_for(const std::string& message) {
    return log_secrets().with([&](const SecretValues& secrets) { return secrets.mask(tagged(message)); });
}

void add_log_secret(std::string_view value) {
    log_secrets().with([&](SecretValues& secrets) { secrets.add(value); });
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
    if (auto shell = current_emitter()) {
        try {
            shell->emit(shell::kEveryWindow, kLogEvent, ordered_json(line));
        } catch (...) {
        }
    }
}

void set_log_emitter(std::shared_ptr<shell::Shell> shell) {
    auto& emitter = log_emitter();
    {
        std::lock_guard lock(emitter.mutex);
        if (!emitter.shell) emitter.shell = std::move(shell);
    }
    try {
        storage::launcher_log_path();
    } catch (...) {
    }
}

void clear_log_emitter() {
    std::shared_ptr<shell::Shell> last;
    auto& emitter = log_emitter();
    std::lock_guard lock(emitter.mutex);
    last = std::move(emitter.shell);
}

}  // namespace vellora
