#pragma once
// The game's classpath (an ordered list of jar paths without repeats) and
// the natives folder rebuilt from the "-natives-" jars at every launch.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/platform.hpp"

namespace vellora::services::launcher_runtime {

// Appends the path's text when the file exists and the text is new.
void append_unique_classpath_entry(std::vector<std::string>& entries, std::set<std::string>& seen,
                                   const std::filesystem::path& path);

// Appends every jar below `directory` that is not a native jar, depth first
// in listing order. A missing folder is fine; an unreadable one fails.
void collect_jar_files_recursive(const std::filesystem::path& directory, std::vector<std::string>& entries,
                                 std::set<std::string>& seen);

// Libraries of the merged document (rules evaluated for `platform`), or
// every jar below libraries/ when none of them exists, then the client jars.
std::vector<std::string> collect_classpath_entries(const std::filesystem::path& data_directory,
                                                   const std::filesystem::path& version_json_path,
                                                   const json& merged_version, const Platform& platform);

// Native jars below `libraries_directory` (name ends in ".jar" and holds
// "-natives-"), in walk order.
std::vector<std::filesystem::path> collect_native_archives(const std::filesystem::path& libraries_directory);

// natives/ of the data directory emptied and created again; returns it.
std::filesystem::path recreate_natives_directory(const std::filesystem::path& data_directory);
// Unpacks every native jar of libraries/ into `natives`; the first failure stops.
void extract_native_archives(const std::filesystem::path& data_directory, const std::filesystem::path& natives);

}  // namespace vellora::services::launcher_runtime
