#pragma once
#include <optional>
#include <string>

namespace vellora::services::launcher_manifest {

// "group:artifact:version[:classifier[:extension]]" -> the library's path
// below "libraries/" ("org/ow2/asm/asm/9.6/asm-9.6.jar"); nullopt with fewer
// than three parts.
std::optional<std::string> maven_library_relative_path(const std::string& name);

}  // namespace vellora::services::launcher_manifest
