#pragma once
// The diagnostic log: every line goes to standard error, to launcher.log and,
// once the desktop program has connected it, to the UI as "launcher://log".
// Lines carry a bracketed area tag ("[launcher.api]", "[launcher.command]",
// ...); untagged messages get "[launcher.service] ". No time stamps, levels
// or rotation. Never fails, never blocks on the UI.
#include <memory>
#include <string>

#include <fmt/format.h>

namespace vellora::shell {
class Shell;
}

namespace vellora {

inline constexpr const char* kLogEvent = "launcher://log";

void log_debug(const std::string& message);

template <typename... Args>
void log_debugf(fmt::format_string<Args...> format, Args&&... args) {
    log_debug(fmt::format(format, std::forward<Args>(args)...));
}

// The process-wide log emitter (LOG_EMITTER): the first one set wins until
// it is cleared. It shares ownership of the shell, so a line logged late by
// another thread never reaches a destroyed one. Also creates the
// application directory, as the log path is computed.
void set_log_emitter(std::shared_ptr<shell::Shell> shell);
// Stops sending lines to the shell (a front end closing its windows); lines
// still go to standard error and launcher.log.
void clear_log_emitter();

// The line `log_debug` writes for `message` (tag added when missing).
std::string log_line_for(const std::string& message);

}  // namespace vellora
