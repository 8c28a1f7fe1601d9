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

// The process-wide log emitter (LOG_EMITTER): set once, the first one wins.
// Also creates the application directory, as the log path is computed.
void set_log_emitter(std::shared_ptr<shell::Shell> shell);

// The line `log_debug` writes for `message` (tag added when missing).
std::string log_line_for(const std::string& message);

}  // namespace vellora
