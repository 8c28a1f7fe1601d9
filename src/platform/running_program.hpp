#pragma once
// The program file this process was started from: /proc/self/exe on Linux,
// the module's own file name on Windows.
#include <filesystem>
#include <optional>

namespace vellora::platform {

// nullopt when the system does not say.
std::optional<std::filesystem::path> running_program();

}  // namespace vellora::platform
