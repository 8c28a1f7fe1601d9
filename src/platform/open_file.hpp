#pragma once
// fopen for a path on every system: on Windows the narrow fopen reads the
// name in the ANSI code page, which cannot hold every player's folder name.
#include <cstdio>
#include <filesystem>

namespace vellora::platform {

// `mode` as for fopen ("rb", "wb", ...). nullptr with errno set on failure.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace vellora::platform
