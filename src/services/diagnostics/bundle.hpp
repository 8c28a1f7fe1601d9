#pragma once
// The diagnostic bundle a player sends to support: a zip in the application
// directory with the doctor's report, the tail of launcher.log, the settings
// and the installed assemblies' file counts, every text passed through the
// redactor first.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "services/diagnostics/redact.hpp"

namespace vellora::services::diagnostics {

inline constexpr std::size_t kLogTailBytes = 1 << 20;

// Up to `limit` bytes from the end of a file, starting at a line; "" when
// the file cannot be read.
std::string file_tail(const std::filesystem::path& file, std::size_t limit);

// A zip of named texts (deflated), in the given order.
std::string zip_texts(const std::vector<std::pair<std::string, std::string>>& files);

// Writes the zip atomically as diagnostics-<UTC time>.zip (owner-only) in
// `folder` and returns its path.
std::filesystem::path write_bundle(const std::filesystem::path& folder,
                                   const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace vellora::services::diagnostics
