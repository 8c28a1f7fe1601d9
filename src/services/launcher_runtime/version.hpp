#pragma once
// The Minecraft version document of an assembly: finding the one to launch
// below the data directory and merging its inheritsFrom chain into a single
// document (parents first, the child's values winning).
#include <filesystem>
#include <optional>

#include "core/json.hpp"
#include "models/catalogue.hpp"

namespace vellora::services::launcher_runtime {

// A chain may hold at most this many documents (depths 0 to 8).
inline constexpr int kMaxInheritanceDepth = 8;

// versions/<mc>/<mc>.json for a plain game, else the first folder whose name
// holds both the loader and the game version, else the first folder holding
// <name>/<name>.json. Folders are visited in byte-wise name order.
std::optional<std::filesystem::path> find_version_json_path(const std::filesystem::path& data_directory,
                                                            const models::ServerProfile& profile);

// Reads `path` and resolves its parents below data_directory/versions;
// nullopt when any document of the chain is unreadable, invalid or missing,
// when a parent's name is not a plain folder name ("../x", "a/b"), or when
// the chain is longer than allowed (which also ends cycles).
std::optional<json> load_merged_version_object(const std::filesystem::path& path,
                                               const std::filesystem::path& data_directory, int depth = 0);

// Objects merge member by member (recursively), arrays concatenate (base
// first), anything else is replaced by the overlay.
json merge_json_values(json base, json overlay);

// A member of the document as trimmed text; nullopt when missing, not a
// string or blank.
std::optional<std::string> trimmed_string(const json& object, const char* key);

}  // namespace vellora::services::launcher_runtime
