#pragma once
// Removes the files a manifest no longer lists from the subtrees its policy
// looks after ("managed"), sparing planned, preserved and blacklisted files.
// Symbolic links are neither followed nor deleted.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"

namespace vellora::services::launcher_install {

// Removes the temporary files that killed or failed writers left beside the
// jobs' targets: "<stem>.<tag>.<random>.download" (and the older
// "<stem>.<tag>.download") for any job of the list, in the jobs' folders
// only. Call it holding the assembly's lock, when no other writer can own
// such a file. Returns the number of files removed.
std::uint64_t remove_leftover_downloads(const std::vector<ManifestWorkItem>& jobs);

// Returns the number of files removed.
std::uint64_t cleanup_extraneous_files(const std::filesystem::path& target, const std::vector<ManifestWorkItem>& jobs,
                                       const CompiledManifestPolicy& policy);

void cleanup_extraneous_dir(const std::filesystem::path& folder, const std::filesystem::path& walk_root,
                            const std::filesystem::path& target, const std::unordered_set<std::string>& expected,
                            const CompiledManifestPolicy& policy, std::uint64_t& removed);

}  // namespace vellora::services::launcher_install
