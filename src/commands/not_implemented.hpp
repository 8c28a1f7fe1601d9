#pragma once
#include "core/error.hpp"

namespace vellora::commands {

// The answer of a command whose area has not been built yet.
[[noreturn]] inline void not_implemented(std::string_view name) {
    throw Error(fmt::format("command `{}` is not implemented yet", name));
}

}  // namespace vellora::commands
