#pragma once
// Configuration keys: environment variables with compiled-in fallbacks, and
// the .env files merged into the environment at start. Precedence: a real
// environment variable, then the first loaded .env file that defines the key,
// then the compiled-in value.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellora::config {

// Merges .env files into the process environment (never overriding a
// variable that already exists). Never fails; problems are skipped silently.
void load_env_files();

// The .env files `load_env_files` loads, in order: the nearest .env from the
// working directory upwards, then the working directory and four ancestors,
// the executable's folder and four ancestors, and VELLORA_PROJECT_DIR (when
// set) and four ancestors.
std::vector<std::filesystem::path> env_file_candidates(const std::filesystem::path& working_dir,
                                                       const std::optional<std::filesystem::path>& exe_dir,
                                                       const std::optional<std::filesystem::path>& project_dir);

// Loads one .env file into the environment without overriding; false when
// the file cannot be read.
bool load_env_file(const std::filesystem::path& path);

// The compiled-in value of a key, trimmed; empty counts as absent.
std::optional<std::string> embedded_env(const std::string& key);

// Effective value: the environment variable trimmed when not empty, else the
// compiled-in value, else `fallback` / absent.
std::string env_string(const std::string& key, const std::string& fallback);
std::optional<std::string> env_optional(const std::string& key);

}  // namespace vellora::config
