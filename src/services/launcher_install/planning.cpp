/*
 * Turns manifest entries and chosen optional mods into download jobs with a normalised path, an
 * address, a hash and a size. For a manifest, plan_manifest_entries first gives each entry a
 * verdict, and prepare_manifest_work_items then acts on the verdicts: it throws, logs a skip or
 * adds a job. Optional mods take a shorter way, with neither policy nor player rules, but through
 * the same path sanitiser. The worker count and the address of the game manifest are worked out
 * here as well.
 */
#include "services/launcher_install/planning.hpp"

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/http/client.hpp"
#include "storage/log.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;
namespace {

void log_skip(const char* reason, const std::string& path, const std::string& url) {
    log_debugf("manifest file skipped reason={} path={} url={}", reason, path, url);
}

std::string strip_leading_slashes(std::string text) {
    std::size_t n = text.find_first_not_of('/');
    return n == std::string::npos ? std::string() : text.substr(n);
}

std::string strip_slashes(const std::string& text) {
    std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of('/');
    return text.substr(first, last - first + 1);
}

// The first two characters decide, so "C:" and "C:x" both qualify.
bool is_drive_component(const std::string& part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

enum class PartKind { Name, Self, Parent };

// Windows drops the dots and spaces that end a path component, so ".. " or
// "..." climbs there like ".." and ". " names the folder itself; a blank part
// names nothing anywhere. Such parts count as what they become.
PartKind part_kind(const std::string& part) {
    if (part == "..") return PartKind::Parent;
    if (is_blank(part)) return PartKind::Self;
    if (part.find_first_not_of(". ") != std::string::npos) return PartKind::Name;
    // Dots are counted wherever they stand, so ". ." is a parent too.
    return std::count(part.begin(), part.end(), '.') >= 2 ? PartKind::Parent : PartKind::Self;
}

// A size that is missing, negative, fractional or not a number reads as 0 rather than failing the
// entry.
std::uint64_t entry_size(const json& entry) {
    const json* v = member(entry, "size");
    if (!v) return 0;
    // The unsigned case goes first because is_number_integer is true for it as well, and a value
    // above the signed 64-bit maximum would turn negative when read as int64.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) {
        auto n = v->get<std::int64_t>();
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    return 0;
}

}  // namespace

// Splits the path, drops the parts that name nothing and joins the rest, so "mods\.\a//b.jar"
// becomes "mods/a/b.jar". A parent part is refused, not resolved: "a/../b" fails although it would
// end up below the target.
std::string sanitize_relative_path(const std::string& text) {
    std::string input = replace_all(trim(text), "\\", "/");
    // A root ("/x"), a share ("//host/x") or a drive ("C:", "C:/x") is never
    // below the target folder, whatever the platform we run on.
    if (input.starts_with('/')) fail("manifest path is not relative: {}", input);
    std::vector<std::string> kept;
    bool first = true;
    for (const auto& part : split(input, '/')) {
        if (first && is_drive_component(part)) fail("manifest path is not relative: {}", input);
        first = false;
        auto kind = part_kind(part);
        if (kind == PartKind::Self) continue;
        if (kind == PartKind::Parent) fail("manifest path contains '..': {}", input);
        kept.push_back(part);
    }
    std::string joined;
    for (const auto& part : kept) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    joined = trim(joined);
    if (joined.empty()) fail("manifest path is empty after normalization: {}", input);
    return joined;
}

// On these verdicts the caller gives up the whole manifest; the others that are not Planned cost
// only the entry itself.
bool fails_planning(EntryVerdict verdict) {
    switch (verdict) {
        case EntryVerdict::NotObject:
        case EntryVerdict::NoPath:
        case EntryVerdict::UnsafePath:
        case EntryVerdict::NoUrl:
            return true;
        default:
            return false;
    }
}

// Checks run in a fixed order, and the first that rules an entry out ends its turn: shape, path,
// prefixes, sanitising, policy, duplicates, player rules, address. The result matches the entries
// index for index, which prepare_manifest_work_items relies on to read hash and size.
std::vector<EntryPlan> plan_manifest_entries(const std::optional<std::string>& build_url,
                                             const std::vector<json>& entries, const std::optional<std::string>& root,
                                             const CompiledManifestPolicy& policy,
                                             const std::optional<InstallUserContext>& context) {
    // For an address whose path is "/files/b7/" the prefix is "files/b7". Without an address, or
    // with one that does not parse, it stays empty and nothing is cut.
    std::string build_prefix;
    if (build_url) {
        if (auto parts = http::parse_url(trim(*build_url))) build_prefix = strip_slashes(parts->path);
    }
    std::string root_text = root ? trim(*root) : "";
    std::string root_prefix = root_text.empty() ? "" : strip_slashes(root_text) + "/";

    std::unordered_map<std::string, std::size_t> planned;  // path -> entry
    std::unordered_map<std::string, std::size_t> folded;   // fold_case(path) -> entry
    std::vector<EntryPlan> plans(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const json& entry = entries[i];
        EntryPlan& plan = plans[i];
        if (!entry.is_object()) {
            plan.verdict = EntryVerdict::NotObject;
            plan.error = "manifest file entry is not an object";
            continue;
        }
        const std::string* raw_url = string_member(entry, "url");
        // Set before the path checks, so a plan that fails on its path still carries its address.
        plan.url = raw_url ? trim(*raw_url) : "";
        const std::string* raw_path = string_member(entry, "path");
        if (!raw_path || is_blank(*raw_path)) {
            plan.verdict = EntryVerdict::NoPath;
            plan.error = "manifest file path is empty";
            continue;
        }
        plan.entry_path = trim(*raw_path);

        std::string candidate = strip_leading_slashes(plan.entry_path);
        // A slash must follow the prefix at once, so "files/b7" leaves "files/b70/a.jar" whole.
        // "/files/b7/game/mods/a.jar" becomes "game/mods/a.jar" after the next strip and, with the
        // root "game", ends as "mods/a.jar".
        if (!build_prefix.empty() && candidate.size() > build_prefix.size() && candidate.starts_with(build_prefix) &&
            candidate[build_prefix.size()] == '/') {
            candidate = candidate.substr(build_prefix.size());
        }
        candidate = strip_leading_slashes(trim(candidate));
        if (!root_text.empty()) {
            // An entry that names the root folder itself leaves nothing to download and ends as
            // EmptyPath.
            if (candidate == root_text) {
                candidate.clear();
            } else if (candidate.starts_with(root_prefix)) {
                candidate = candidate.substr(root_prefix.size());
            }
        }
        if (candidate.empty()) {
            plan.verdict = EntryVerdict::EmptyPath;
            continue;
        }
        // The sanitiser throws; catching it here keeps one bad path from hiding the verdicts of
        // later entries.
        try {
            plan.relative = normalize_match_path(sanitize_relative_path(candidate));
        } catch (const Error& e) {
            plan.verdict = EntryVerdict::UnsafePath;
            plan.error = e.message();
            continue;
        }
        if (!path_allowed_by_policy(plan.relative, policy)) {
            plan.verdict = EntryVerdict::PolicyExcluded;
            continue;
        }
        // Only entries that reach the end of the loop hold a path. When two entries share one and
        // the player's rules refuse the first, the second can still be Planned, so variants of a
        // file for different players can stand side by side. If both would pass, the earlier one
        // wins.
        if (auto it = planned.find(plan.relative); it != planned.end()) {
            plan.verdict = EntryVerdict::Duplicate;
            plan.same_as = it->second;
            continue;
        }
        if (context && !entry_allowed_for_user(entry, context)) {
            plan.verdict = EntryVerdict::UserRuleExcluded;
            continue;
        }
        // There is no continue here: the entry still claims its path, so a later one with the same
        // path is a Duplicate.
        if (plan.url.empty()) {
            plan.verdict = EntryVerdict::NoUrl;
            plan.error = fmt::format("manifest file url is empty for {}", plan.relative);
        }
        planned.emplace(plan.relative, i);
        // emplace keeps the first holder, so with "A.jar", "a.JAR" and "a.jar" the second and
        // third both point at the first. The verdict does not change.
        if (auto [it, fresh] = folded.emplace(fold_case(plan.relative), i); !fresh) plan.same_as = it->second;
    }
    return plans;
}

// Failures are thrown in entry order while the jobs are being built, so a manifest with one
// failing entry yields no jobs at all, though skips before it are already logged.
std::vector<ManifestWorkItem> prepare_manifest_work_items(const models::ServerProfile& profile, const fs::path& target,
                                                          const std::vector<json>& entries,
                                                          const std::optional<std::string>& root,
                                                          const CompiledManifestPolicy& policy,
                                                          const std::optional<InstallUserContext>& context) {
    auto plans = plan_manifest_entries(profile.build_url, entries, root, policy, context);
    std::vector<ManifestWorkItem> jobs;
    jobs.reserve(entries.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const EntryPlan& plan = plans[i];
        if (fails_planning(plan.verdict)) throw Error(plan.error);
        switch (plan.verdict) {
            case EntryVerdict::EmptyPath:
                log_skip("empty_relative_path", plan.entry_path, plan.url);
                continue;
            case EntryVerdict::PolicyExcluded:
                log_skip("policy_excluded", plan.relative, plan.url);
                continue;
            case EntryVerdict::Duplicate:
                log_skip("duplicate_path", plan.relative, plan.url);
                continue;
            case EntryVerdict::UserRuleExcluded:
                log_skip("user_rule_excluded", plan.relative, plan.url);
                continue;
            default:
                break;
        }
        // A hash that is absent or not a string becomes empty, and the entry still gets its job.
        const std::string* sha = string_member(entries[i], "sha256");
        jobs.push_back({.relative_path = plan.relative,
                        .target_path = target / platform::utf8_path(plan.relative),
                        .url = plan.url,
                        .sha256 = sha ? to_lower_ascii(trim(*sha)) : "",
                        .size = entry_size(entries[i])});
    }
    // Duplicates are gone by now, so paths are unique and this order does not depend on the order
    // of the jobs in the manifest. Jobs of size 0 come last.
    std::stable_sort(jobs.begin(), jobs.end(), [](const ManifestWorkItem& a, const ManifestWorkItem& b) {
        if (a.size != b.size) return a.size > b.size;
        return a.relative_path < b.relative_path;
    });
    return jobs;
}

// Takes the files as they come, without sorting. An incomplete file is skipped, but a path the
// sanitiser refuses throws out of the whole call.
std::vector<ManifestWorkItem> prepare_optional_mod_work_items(const fs::path& game_directory,
                                                              const std::vector<models::OptionalMod>& mods) {
    std::unordered_set<std::string> planned;
    std::vector<ManifestWorkItem> jobs;
    for (const auto& mod : mods) {
        for (const auto& file : mod.files) {
            std::string path = file.path ? trim(*file.path) : "";
            // With no path, the last segment of the address names the file: one ending in
            // "/files/a.jar" gives "mods/a.jar". A blank address, or one ending in a slash, leaves
            // the path empty, and the file is dropped without a log line.
            if (path.empty()) {
                std::string url = trim(file.url);
                auto slash = url.rfind('/');
                path = trim(slash == std::string::npos ? url : url.substr(slash + 1));
            }
            if (path.empty()) continue;
            path = replace_all(trim(path), "\\", "/");
            if (!path.starts_with("mods/")) path = "mods/" + path;
            // Duplicates are found on the sanitised path, so that "mods/./a.jar"
            // and "mods/a.jar" never become two jobs writing one file.
            std::string relative = sanitize_relative_path(path);
            // "mods/." names the folder itself, where no file can go.
            if (!relative.starts_with("mods/")) {
                log_skip("optional_not_below_mods", path, file.url);
                continue;
            }
            if (planned.contains(relative)) {
                log_skip("optional_duplicate_path", path, file.url);
                continue;
            }
            std::string url = trim(file.url);
            if (url.empty()) {
                log_skip("optional_missing_url", path, "<empty>");
                continue;
            }
            // Recorded only once the address is known to be present, so a file without one does
            // not block a later file with the same path.
            planned.insert(relative);
            jobs.push_back({.relative_path = relative,
                            .target_path = game_directory / platform::utf8_path(relative),
                            .url = url,
                            .sha256 = file.sha256 ? to_lower_ascii(trim(*file.sha256)) : "",
                            .size = file.size.value_or(0)});
        }
    }
    return jobs;
}

// Downloads wait on the network more than on the processor: on a link with
// a 40 ms round trip, 8 workers fetching small files keep only about
// 8 x 33 KB per round trip in flight (~50 Mbit/s), so the floor is 16
// whatever the processor count (bench/install/README.md, slow link).
unsigned install_worker_count_for(unsigned processors) {
    // Up to 8 processors the floor of 16 holds, 12 give 24, and from 16 on the cap of 32 holds.
    if (processors == 0) return 16;
    return std::clamp(processors * 2, 16u, 32u);
}

// hardware_concurrency may return 0 when it cannot tell, which the function above takes as 16
// workers.
unsigned install_worker_count() { return install_worker_count_for(std::thread::hardware_concurrency()); }

std::optional<std::string> derive_game_manifest_url(const models::ServerProfile& profile) {
    if (!profile.build_url) return std::nullopt;
    // Trimming comes first, since a trailing space would hide the slash from the loop below.
    std::string base = trim(*profile.build_url);
    if (base.empty()) return std::nullopt;
    while (base.ends_with('/')) base.pop_back();
    return base + "/game/manifest.vlr";
}

}  // namespace vellora::services::launcher_install
