#pragma once
// Work planning: manifest entries become download jobs, one per file that
// belongs on this computer, for this player, in this target folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "models/catalogue.hpp"
#include "models/mods.hpp"
#include "services/launcher_install/policy.hpp"

namespace vellora::services::launcher_install {

struct ManifestWorkItem {
    std::string relative_path;  // "/"-separated, no leading "/", no "." or ".."
    std::filesystem::path target_path;
    std::string url;
    std::string sha256;  // lower case; empty when the entry gives none
    std::uint64_t size = 0;
    bool operator==(const ManifestWorkItem&) const = default;
};

// The one validator of manifest paths: trimmed, backslashes as "/", "."
// and blank parts dropped, parts of dots and spaces read the way Windows
// reads them (". " is ".", ".. " and "..." are ".."). Fails with "manifest path contains '..': {}", "manifest
// path is not relative: {}" (a root, a drive such as "C:" or a share such
// as "//host", on every platform) or "manifest path is empty after
// normalization: {}".
std::string sanitize_relative_path(const std::string& text);

// What planning makes of one manifest entry. The install fails as a whole
// on the first entry whose verdict fails (`fails_planning`), skips the
// others that are not Planned with a log line, and makes a job of each
// Planned one; `vellora-pack check` reports the same verdicts as findings.
enum class EntryVerdict {
    Planned,
    NotObject,         // fails: "manifest file entry is not an object"
    NoPath,            // fails: "manifest file path is empty"
    UnsafePath,        // fails with the sanitiser's message
    NoUrl,             // fails: "manifest file url is empty for {}"
    EmptyPath,         // skipped "empty_relative_path": nothing left once the prefixes are cut off
    PolicyExcluded,    // skipped "policy_excluded"
    Duplicate,         // skipped "duplicate_path"
    UserRuleExcluded,  // skipped "user_rule_excluded"
};

bool fails_planning(EntryVerdict verdict);

struct EntryPlan {
    EntryVerdict verdict = EntryVerdict::Planned;
    std::string entry_path;  // "path" trimmed; empty when there is none
    std::string relative;    // the normalised path below the target, once known
    std::string url;         // "url" trimmed; empty when it is not a string
    std::string error;       // what a failing verdict fails the planning with
    // Duplicate: the entry that holds this path. Planned and NoUrl: an
    // earlier one whose path differs only in letter case (fold_case), the
    // same file where names ignore case (Windows, macOS).
    std::optional<std::size_t> same_as;
};

// One verdict per entry, in order. Never fails. `build_url` is the
// assembly's "buildUrl": a path that begins with its address's path loses
// it; `root` (game-files manifests) is cut off the same way.
std::vector<EntryPlan> plan_manifest_entries(const std::optional<std::string>& build_url,
                                             const std::vector<json>& entries, const std::optional<std::string>& root,
                                             const CompiledManifestPolicy& policy,
                                             const std::optional<InstallUserContext>& context);

// Jobs of a manifest, largest first (equal sizes by path). Fails as a whole
// on a non-object entry, a blank path, an unsafe path or a missing address.
std::vector<ManifestWorkItem> prepare_manifest_work_items(const models::ServerProfile& profile,
                                                          const std::filesystem::path& target,
                                                          const std::vector<json>& entries,
                                                          const std::optional<std::string>& root,
                                                          const CompiledManifestPolicy& policy,
                                                          const std::optional<InstallUserContext>& context);

// Jobs for the files of the chosen optional mods, below "mods/", in order.
std::vector<ManifestWorkItem> prepare_optional_mod_work_items(const std::filesystem::path& game_directory,
                                                              const std::vector<models::OptionalMod>& mods);

// Twice the processors, between 16 and 32; 16 when unknown (0).
unsigned install_worker_count_for(unsigned processors);
unsigned install_worker_count();

// "buildUrl" without trailing "/" + "/game/manifest.vlr"; none when blank.
std::optional<std::string> derive_game_manifest_url(const models::ServerProfile& profile);

}  // namespace vellora::services::launcher_install
