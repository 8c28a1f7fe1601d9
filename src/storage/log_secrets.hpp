#pragma once
// The secrets kept out of the diagnostic log (log.hpp): every line
// `log_debug` writes, the game's output included, shows each of them as
// "[redacted]" before it reaches standard error, launcher.log or the UI.
#include <string_view>

namespace vellora {

// A secret the launcher has learnt (an account token, the game's access
// token, a password), from now on masked wherever it appears in a log line.
// Kept for the life of the process, since a game started with a token may
// print it long after the player signs out.
void add_log_secret(std::string_view value);

}  // namespace vellora
