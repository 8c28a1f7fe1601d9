/*
 * Builds the two failure texts of a command: the refusal of a single argument, thrown while
 * arguments are decoded, and the failed answer made from a caught exception.
 */
#include "commands/command.hpp"

#include "services/http/stall.hpp"

namespace vellora::commands {

Error Call::argument_error(const char* key, const std::string& reason) const {
    return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

Answer failure(const std::exception& e) {
    return {.ok = false,
            .value = nullptr,
            .error = services::http::stall_in(e).value_or(outer_message(e)),
            .error_kind = kind_of(e)};
}

}  // namespace vellora::commands
