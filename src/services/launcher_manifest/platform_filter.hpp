#pragma once
// Which manifest files belong on this computer, decided from the words of
// their paths ("natives-windows-x86_64.jar", "lwjgl-natives-macos.jar").
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::services::launcher_manifest {

// Words are the runs of ASCII letters, digits and "_" of the lower-cased
// path. A path naming only another operating system, or only another
// processor, is not needed. For Windows x64: "natives-windows.jar" and
// "tool-x86-64.dll" are needed, "natives-linux.jar" and
// "natives-windows-arm64.jar" are not.
bool is_platform_specific_file_needed(const std::string& path, const Platform& platform);

// Object entries whose "path" is blank or needed, in order (copies);
// anything that is not an object is dropped.
std::vector<json> filter_files_for_current_platform(std::vector<json> entries, const Platform& platform);

}  // namespace vellora::services::launcher_manifest
