#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace vellora::services::launcher_manifest {

// SHA-256 (64 lower-case hex digits) and size of a file, read in large
// blocks. "failed to open {}" when it cannot be opened; a read error is
// thrown as the system's reason.
std::pair<std::string, std::uint64_t> sha256_file_hex_and_size(const std::filesystem::path& path);

}  // namespace vellora::services::launcher_manifest
