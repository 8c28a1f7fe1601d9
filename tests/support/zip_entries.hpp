#pragma once
// The entries of a zip file (a diagnostic bundle), read with libarchive.
#include <filesystem>
#include <map>
#include <string>

namespace vellora::testing {

// Name to content; a file that cannot be opened fails the test and gives none.
std::map<std::string, std::string> zip_entries(const std::filesystem::path& file);

}  // namespace vellora::testing
