#include "commands/command.hpp"

namespace vellora::commands {

Error Call::argument_error(const char* key, const std::string& reason) const {
    return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason));
}

}  // namespace vellora::commands
