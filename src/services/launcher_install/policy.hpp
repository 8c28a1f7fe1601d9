#pragma once
// Directory policy of a manifest and the access rules of its file entries.
// The policy says which entries may be written into the target folder
// (whitelist, blacklist), which present files the clean-up spares (preserve,
// blacklist), which subtrees it looks after (managed), whether it runs
// (cleanup) and which leading folder of entry paths is cut off (root). The
// access rules reserve entries for players, role numbers or categories.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "models/account.hpp"
#include "services/launcher_install/globset.hpp"

namespace vellora::services::launcher_install {

struct ManifestDirectoryPolicy {
    std::optional<std::string> root;
    std::vector<std::string> whitelist;
    std::vector<std::string> blacklist;
    std::vector<std::string> preserve;
    std::vector<std::string> managed;
    bool cleanup = false;
};

struct CompiledManifestPolicy {
    std::vector<std::string> managed;
    std::optional<GlobSet> whitelist;
    std::optional<GlobSet> blacklist;
    std::optional<GlobSet> preserve;
    bool cleanup = false;
};

struct InstallUserContext {
    std::optional<std::string> uuid;
    std::optional<std::string> nickname;
    std::set<std::int64_t> role_ids;
    std::set<std::string> labels;  // role names, role titles and categories, case-folded (fold_case)

    // Case-folded uuid and nickname, as far as present.
    std::vector<std::string> identities() const;
};

// A string gives itself trimmed (none when blank); an array its string
// elements trimmed, blanks and non-strings left out; anything else nothing.
std::vector<std::string> value_string_list(const json* value);
// An integer gives itself; an array its integer elements; anything else nothing.
std::vector<std::int64_t> value_i64_list(const json* value);

// Trimmed, backslashes turned into "/".
std::string normalize_match_path(const std::string& text);

ManifestDirectoryPolicy parse_directory_policy(const json& payload, bool default_cleanup,
                                               const std::vector<std::string>& default_managed);

// No matcher for a list without usable patterns. A bad pattern: "invalid glob
// pattern: {}" with the reason as cause.
std::optional<GlobSet> compile_globset(const std::vector<std::string>& patterns);
CompiledManifestPolicy compile_manifest_policy(const ManifestDirectoryPolicy& policy);

std::optional<InstallUserContext> user_context_from_profile(const std::optional<models::UserProfile>& profile);

// Path filter: a blacklisted path is excluded; with a whitelist, a path it
// does not match is excluded.
bool path_allowed_by_policy(const std::string& normalized_path, const CompiledManifestPolicy& policy);

// Access test of one manifest entry: the rule keys of its "rules" object (or
// of the entry itself) against the player. No player: always allowed.
bool entry_allowed_for_user(const json& entry, const std::optional<InstallUserContext>& context);

}  // namespace vellora::services::launcher_install
