#pragma once
// The application directory (~/.vellora_launcher) and the four file operations
// every other area uses on it. JSON files are written pretty-printed through a
// temporary file in the same folder and renamed over the target, so a crash or
// a full disk never leaves a half-written file behind.
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/json.hpp"

namespace vellora::storage {

inline constexpr const char* kAppDirName = ".vellora_launcher";
inline constexpr const char* kLogFileName = "launcher.log";

// Computes the application directory and creates it with its parents. The
// directory is kept 0700 and the files in it 0600: a wider directory (made by
// an earlier version) is narrowed together with its files when found.
// Failure: "failed to create config dir" with the system's reason.
std::filesystem::path app_dir();

// Raw JSON of a file in the application directory; nullopt when the file's
// metadata cannot be read. Unreadable file or invalid JSON: Error.
std::optional<json> read_json_value(const std::string& name);

// A record read from a file of the application directory.
template <typename R>
std::optional<R> read_json(const std::string& name) {
    auto value = read_json_value(name);
    if (!value) return std::nullopt;
    return R::from_json(*value);
}

// Writes pretty JSON (two-space indent, no trailing newline) atomically, as
// a 0600 file.
void write_json_value(const std::string& name, const ordered_json& value);

template <typename R>
void write_json(const std::string& name, const R& record) {
    write_json_value(name, record.to_json());
}

// Removes a file of the application directory; a missing file is fine.
void delete_file(const std::string& name);

// Appends one line and "\n" to launcher.log (opened and closed per line; the
// file is 0600).
void append_log_line(const std::string& line);

std::filesystem::path launcher_log_path();

// Writes `bytes` to `target` through a temporary file in the same folder,
// created under a fresh random name that cannot be an existing file or a link
// (platform/private_file.hpp), given its mode before the first byte, flushed
// to disk and renamed over the target. A replaced regular file keeps its
// permissions unless `keep_existing_mode` is false; a new file (or one
// replacing a link) gets `new_file_mode`. On failure the target is as it was
// and the temporary file is gone.
void write_file_atomically(const std::filesystem::path& target, const std::string& bytes,
                           unsigned new_file_mode = 0644, bool keep_existing_mode = true);

}  // namespace vellora::storage
