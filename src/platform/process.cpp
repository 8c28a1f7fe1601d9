/*
 * Turns an exit status into a short text for messages.
 */
#include "platform/process.hpp"

namespace vellora::platform {

// Code 2 gives "exit code: 2"; a default-constructed status gives "signal: 0".
std::string ExitStatus::describe() const {
    if (exited) return "exit code: " + std::to_string(code);
    return "signal: " + std::to_string(signal);
}

}  // namespace vellora::platform
