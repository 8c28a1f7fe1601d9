/*
 * Turns the problems of a manifest into a list of findings instead of stopping at the first one.
 * read_manifest_file limits the size and parses the text; check_manifest then reads the policy,
 * lets the install's planner judge the entries and returns those worth a closer look as
 * PlannedEntry values. check_against_folder and check_addresses work from that list and not from
 * the JSON, so a field left empty there means that its comparison is skipped. The steps share the
 * caller's Findings object and append to it.
 */
#include "pack/manifest_check.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/error.hpp"
#include "core/parallel.hpp"
#include "core/strings.hpp"
#include "pack/platforms.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_install/policy.hpp"
#include "services/launcher_manifest/file_hash.hpp"
#include "services/launcher_manifest/platform_filter.hpp"

namespace vellora::pack {
namespace fs = std::filesystem;
namespace install = services::launcher_install;
namespace http = services::http;
namespace {

// 256 * 2^20 = 268,435,456 bytes. A file of exactly this size is still read.
constexpr std::uintmax_t kMaxManifestBytes = 256u << 20;
constexpr unsigned kAddressWorkers = 8;

// Cuts slashes at both ends and keeps inner ones: for "//mods/" the first other character is at 2
// and the last at 5, which gives "mods". Text made of slashes alone has no such character and
// gives "".
std::string strip_slashes(const std::string& text) {
    std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

// Accepts lower-case digits only, so the caller lowers the text first.
bool is_sha256_hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool is_http_address(const std::string& url) {
    auto parts = http::parse_url(url);
    if (!parts || parts->host.empty()) return false;
    std::string scheme = to_lower_ascii(parts->scheme);
    return scheme == "http" || scheme == "https";
}

// The "/" added to the root keeps the match on whole names: the root "mods" covers "mods" and
// "mods/a.jar" but not "mods-old/a.jar".
bool under_folder(const std::string& path, const std::string& folder) {
    std::string root = strip_slashes(install::normalize_match_path(folder));
    return path == root || path.starts_with(root + "/");
}

// The policy as the install reads it, with the findings it deserves.
std::optional<install::CompiledManifestPolicy> check_policy(const json& payload, ManifestKind kind,
                                                             install::ManifestDirectoryPolicy& parsed,
                                                             Findings& findings) {
    const char* where = "directory_policy";
    bool game = kind == ManifestKind::Game;
    const json* raw = member(payload, "directory_policy");
    if (raw && !raw->is_object()) findings.warning(where, "not an object: ignored, the defaults apply");
    // Filled in before any return, because check_manifest takes the root from `parsed` even when
    // the policy does not compile.
    parsed = install::parse_directory_policy(payload, game, game ? std::vector<std::string>{"mods"}
                                                                 : std::vector<std::string>{});
    std::optional<install::CompiledManifestPolicy> policy;
    try {
        policy = install::compile_manifest_policy(parsed);
    } catch (const std::exception& e) {
        findings.error(where, chain_text(e) + ": the install fails");
        return std::nullopt;
    }
    // With the clean-up off nothing below applies; the lists are only worth a warning when the
    // manifest itself wrote them, hence the look at `raw` rather than at the parsed defaults.
    if (!policy->cleanup) {
        bool lists = raw && raw->is_object() &&
                     (member(*raw, "managed") || member(*raw, "managedPaths") || member(*raw, "preserve"));
        if (lists) findings.warning(where, "\"managed\" and \"preserve\" have no effect while the clean-up is off");
        return policy;
    }
    if (policy->managed.empty()) {
        findings.warning(where,
                         "the clean-up looks after the whole folder: every file the manifest does not list is deleted");
        return policy;
    }
    // Stays true only while each probed folder is spared; a single folder where the clean-up can
    // delete something turns it false and silences the warning.
    bool spares_everything = true;
    for (const auto& folder : policy->managed) {
        std::string root;
        try {
            root = install::sanitize_relative_path(folder);
        } catch (const std::exception& e) {
            findings.error(where, fmt::format("managed folder \"{}\": {}: the clean-up fails", folder, outer_message(e)));
            continue;
        }
        // A file no manifest would name, deep in the folder.
        std::string probe = root + "/never-listed/file.bin";
        bool spared = (policy->preserve && policy->preserve->matches(probe)) ||
                      (policy->blacklist && policy->blacklist->matches(probe));
        spares_everything = spares_everything && spared;
    }
    if (spares_everything) {
        findings.warning(where, "\"preserve\" or \"blacklist\" spares every file of the managed folders: the clean-up "
                                "deletes nothing");
    }
    return policy;
}

// Filters the whole list once per served platform, so a manifest with files for Windows alone gets
// one error for each of the other systems' platforms.
void check_platform_coverage(const std::vector<json>& files, Findings& findings) {
    for (const auto& platform : served_platforms()) {
        if (services::launcher_manifest::filter_files_for_current_platform(files, platform).empty()) {
            findings.error("files", fmt::format("no file for {}: the install fails there", platform_key(platform)));
        }
    }
}

}  // namespace

// The extension is lowered first, so "manifest.VLR" counts as a game-files manifest too; any other
// extension, or none, means an assembly.
ManifestKind kind_from_file_name(const fs::path& manifest) {
    return to_lower_ascii(manifest.extension().string()) == ".vlr" ? ManifestKind::Game : ManifestKind::Assembly;
}

std::optional<json> read_manifest_file(const fs::path& file, Findings& findings) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec) {
        findings.error(file.string(), "cannot read the manifest: " + ec.message());
        return std::nullopt;
    }
    // Tested before the file is opened, so that an oversized manifest is never loaded into memory.
    if (size > kMaxManifestBytes) {
        findings.error(platform::path_text(file),
                       fmt::format("the manifest is larger than {} bytes", kMaxManifestBytes));
        return std::nullopt;
    }
    // Binary mode hands the parser the bytes as stored, without line-end translation on Windows.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        findings.error(file.string(), "cannot read the manifest");
        return std::nullopt;
    }
    try {
        return parse_json(text.str());
    } catch (const std::exception& e) {
        findings.error(file.string(), "not JSON: " + outer_message(e));
        return std::nullopt;
    }
}

// Runs from the outside in: payload, policy, file list, then entry by entry. Without a payload
// object or a non-empty file array there is nothing to plan, and the result is empty.
std::vector<PlannedEntry> check_manifest(const json& manifest, ManifestKind kind,
                                        const std::optional<std::string>& build_url, Findings& findings) {
    const json* payload = manifest.is_object() ? member(manifest, "payload") : nullptr;
    if (!payload || !payload->is_object()) {
        findings.error("manifest", "no \"payload\" object: the install fails");
        return {};
    }
    install::ManifestDirectoryPolicy parsed;
    auto policy = check_policy(*payload, kind, parsed, findings);

    const json* files = member(*payload, "files");
    // An assembly without files is an error while a game-files manifest without them is a warning.
    // The policy has been checked by now, so its findings appear in both cases.
    if (!files || !files->is_array() || files->empty()) {
        if (kind == ManifestKind::Assembly) {
            findings.error("files", "no files: the install fails");
        } else {
            findings.warning("files", "no files: nothing is installed");
        }
        return {};
    }
    std::vector<json> list(files->begin(), files->end());
    if (kind == ManifestKind::Assembly) check_platform_coverage(list, findings);

    // The install passes a root for the game-files manifest only.
    std::optional<std::string> root = kind == ManifestKind::Game ? parsed.root : std::nullopt;
    // An empty managed list means the clean-up covers the whole folder, where no entry can lie
    // outside it; the per-entry test further down is then switched off.
    bool cleanup_in_folders = policy && policy->cleanup && !policy->managed.empty();
    // A policy that does not compile is an error above; the entries are
    // then read as if there were none.
    const install::CompiledManifestPolicy no_policy;
    auto plans = install::plan_manifest_entries(build_url, list, root, policy ? *policy : no_policy, std::nullopt);

    std::vector<PlannedEntry> out;
    // plans[i] belongs to list[i], and `same_as` is an index into the same plans. Both rely on the
    // plans keeping the order and length of the list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        const install::EntryPlan& plan = plans[i];
        std::string where = plan.entry_path.empty() ? fmt::format("files[{}]", i) : plan.entry_path;
        // Each `continue` here moves on to the next entry, which drops this one from the result.
        // NoUrl is left to the default branch on purpose of the later steps: such an entry can
        // still be compared with the folder.
        switch (plan.verdict) {
            case install::EntryVerdict::NotObject:
                findings.error(where, "not an object: the install fails");
                continue;
            case install::EntryVerdict::NoPath:
                findings.error(where, "no \"path\": the install fails");
                continue;
            case install::EntryVerdict::EmptyPath:
                findings.warning(where, "nothing is left of the path once the root is cut off: skipped");
                continue;
            case install::EntryVerdict::UnsafePath:
                findings.error(where, plan.error + ": the install fails");
                continue;
            default:
                break;
        }
        if (platforms_installing(where).empty()) {
            findings.warning(where, "no platform installs it: its name names another system or processor");
        }
        if (plan.verdict == install::EntryVerdict::PolicyExcluded) {
            findings.warning(where, "excluded by the directory policy: never installed");
            continue;
        }
        if (plan.verdict == install::EntryVerdict::Duplicate) {
            findings.warning(where, fmt::format("the same file as {}: the launcher installs the first",
                                                plans[*plan.same_as].entry_path));
            continue;
        }
        // Exact duplicates have left the loop above, so a `same_as` still set here marks a
        // difference in letter case. The entry is kept, since both files can exist on other
        // systems.
        if (plan.same_as) {
            findings.warning(where, fmt::format("differs from {} only in letter case: one file on Windows",
                                                plans[*plan.same_as].entry_path));
        }

        // From here on a bad field costs only itself: url, sha256 and size start empty and are
        // filled in when usable, and the entry is returned either way.
        PlannedEntry planned_entry{.where = where, .relative = plan.relative, .url = {}, .sha256 = {}, .size = {}};
        if (plan.verdict == install::EntryVerdict::NoUrl) {
            findings.error(where, "no \"url\": the install fails");
        } else if (!is_http_address(plan.url)) {
            findings.error(where, fmt::format("\"{}\" is not an http(s) address: the download fails", plan.url));
        } else {
            planned_entry.url = plan.url;
        }
        const std::string* sha = string_member(entry, "sha256");
        if (!sha || is_blank(*sha)) {
            findings.warning(where, "no sha256: a damaged or replaced file goes unnoticed");
        } else if (std::string value = to_lower_ascii(trim(*sha)); !is_sha256_hex(value)) {
            findings.error(where, "the sha256 is not 64 hexadecimal digits: every download fails its check");
        } else {
            planned_entry.sha256 = value;
        }
        const json* size = member(entry, "size");
        if (!size) {
            // Left unset rather than set to 0, so that the later checks do not report a false
            // difference in size.
            findings.warning(where, "no size: the largest downloads cannot start first");
        } else if (size->is_number_unsigned()) {
            planned_entry.size = size->get<std::uint64_t>();
        } else {
            findings.warning(where, "the size is not a whole number of bytes: read as 0");
        }
        // `policy` may be read here because cleanup_in_folders is true only when it holds a value.
        if (cleanup_in_folders && std::none_of(policy->managed.begin(), policy->managed.end(),
                                               [&](const std::string& m) { return under_folder(plan.relative, m); })) {
            findings.warning(where, "in no managed folder: the clean-up never removes it once it leaves the manifest");
        }
        // Catches a missing leading slash: "versions/1/1.json" is reported, "/versions/1/1.json"
        // is not.
        std::string lower = to_lower_ascii(where);
        if (kind == ManifestKind::Assembly && lower.ends_with(".json") && contains(lower, "versions/") &&
            !contains(lower, "/versions/")) {
            findings.warning(where, "not taken as the version document: its path must contain \"/versions/\"");
        }
        out.push_back(std::move(planned_entry));
    }
    return out;
}

// Looks both ways: first from the entries to the files, then from the files to the entries. Wrong
// size and wrong checksum are reported separately, so one file can yield two errors.
void check_against_folder(const std::vector<PlannedEntry>& entries, const fs::path& folder, Findings& findings) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        findings.error(folder.string(), "not a folder");
        return;
    }
    std::set<std::string> named;
    for (const auto& entry : entries) {
        // Recorded before the file is examined, so that a file which fails below is not also
        // reported as unlisted.
        named.insert(entry.relative);
        fs::path file = folder / fs::path(entry.relative);
        if (!fs::is_regular_file(file, ec)) {
            findings.error(entry.where, fmt::format("missing from {}", platform::path_text(folder)));
            continue;
        }
        std::string sha;
        std::uint64_t size = 0;
        try {
            std::tie(sha, size) = services::launcher_manifest::sha256_file_hex_and_size(file);
        } catch (const std::exception& e) {
            findings.error(entry.where, "cannot read the file: " + chain_text(e));
            continue;
        }
        if (entry.size && *entry.size != size) {
            findings.error(entry.where, fmt::format("the manifest says {} bytes, the folder holds {}", *entry.size, size));
        }
        if (entry.sha256 && *entry.sha256 != sha) {
            findings.error(entry.where, fmt::format("sha256 {} in the manifest, {} in the folder", *entry.sha256, sha));
        }
    }
    fs::recursive_directory_iterator it(folder, ec);
    // The first error ends the walk and is reported after the loop; files not reached by then get
    // no warning.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string relative = it->path().lexically_relative(folder).generic_string();
        if (!named.contains(relative)) findings.warning(relative, "in the folder but not in the manifest");
    }
    if (ec) findings.error(folder.string(), "cannot read the folder: " + ec.message());
}

void check_addresses(const std::vector<PlannedEntry>& entries, const http::Client& client, Findings& findings) {
    std::vector<const PlannedEntry*> asked;
    std::set<std::string> seen;
    for (const auto& entry : entries) {
        // Entries sharing an address are asked about once, and the first of them lends its name
        // and size to the finding. The pointers stay valid because `entries` is not changed here.
        if (!entry.url.empty() && seen.insert(entry.url).second) asked.push_back(&entry);
    }
    // One slot per request, sized in advance: each worker writes only its own, which needs no
    // lock, and an empty slot means no complaint.
    std::vector<std::optional<Finding>> results(asked.size());
    parallel_for(asked.size(), {.workers = kAddressWorkers}, [&](std::size_t i, std::stop_token) {
        const PlannedEntry& entry = *asked[i];
        // Failures are caught inside the worker, so one unreachable address becomes a finding and
        // the others are still asked.
        try {
            http::Response head = client.head(http::Request::get(entry.url).with_timeout(std::chrono::seconds(30)));
            if (!head.success()) {
                results[i] =
                    Finding{Level::Error, entry.where, fmt::format("{} answered {}", entry.url, head.status_text())};
            } else if (head.content_length && entry.size && *head.content_length != *entry.size) {
                results[i] = Finding{Level::Error, entry.where,
                                     fmt::format("{} serves {} bytes, the manifest says {}", entry.url,
                                                 *head.content_length, *entry.size)};
            }
        } catch (const std::exception& e) {
            results[i] =
                Finding{Level::Error, entry.where, fmt::format("{} is unreachable: {}", entry.url, chain_text(e))};
        }
    });
    // Findings are added here, on the calling thread, so they come in manifest order whichever
    // answer arrived first.
    for (auto& result : results) {
        if (result) findings.add(std::move(*result));
    }
}

}  // namespace vellora::pack
