/*
 * Two independent sweeps delete files from disk, both driven by the list of manifest jobs. One
 * groups the jobs' temporary name prefixes by folder and deletes matching leftovers there without
 * descending. The other builds the set of planned paths, then walks the managed subtrees depth
 * first, deleting regular files that no rule spares and the folders left empty. Both throw at the
 * first file they cannot remove, and what was deleted before that stays deleted.
 */
#include "services/launcher_install/cleanup.hpp"

#include <map>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/launcher_install/download.hpp"
#include "storage/log.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_install {
namespace fs = std::filesystem;
namespace {

bool spared(const std::string& relative, const std::unordered_set<std::string>& expected,
            const CompiledManifestPolicy& policy) {
    // A path that normalizes to nothing cannot be matched against the plan, so its file is kept.
    if (relative.empty() || expected.contains(relative)) return true;
    if (policy.preserve && policy.preserve->matches(relative)) return true;
    if (policy.blacklist && policy.blacklist->matches(relative)) return true;
    return false;
}

// Lowercase digits only: "0a1b2c3d" passes, "0A1B2C3D" does not.
bool is_hex8(std::string_view text) {
    return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether a file name has the shape of a temporary file of one of the job
// prefixes ("<stem>.<tag>") of its folder.
bool is_leftover_download(std::string_view name, const std::unordered_set<std::string>& prefixes) {
    constexpr std::string_view kEnding = ".download";
    if (!name.ends_with(kEnding)) return false;
    name.remove_suffix(kEnding.size());
    // "<stem>.<tag>", the older name, or "<stem>.<tag>.<random>".
    if (prefixes.contains(std::string(name))) return true;
    // The last dot is used because a stem may hold dots itself: "core.1a2b3c4d.0f9e8d7c" splits
    // into the random part "0f9e8d7c" and the prefix "core.1a2b3c4d", which is then looked up.
    auto dot = name.rfind('.');
    return dot != std::string_view::npos && is_hex8(name.substr(dot + 1)) &&
           prefixes.contains(std::string(name.substr(0, dot)));
}

}  // namespace

std::uint64_t remove_leftover_downloads(const std::vector<ManifestWorkItem>& jobs) {
    // Grouped so that each folder is listed once, however many jobs write into it.
    std::map<fs::path, std::unordered_set<std::string>> prefixes;
    for (const auto& job : jobs) {
        fs::path prefix = temporary_download_prefix(job);
        prefixes[prefix.parent_path()].insert(platform::path_text(prefix.filename()));
    }
    std::uint64_t removed = 0;
    for (const auto& [folder, names] : prefixes) {
        std::error_code ec;
        auto status = fs::symlink_status(folder, ec);
        if (ec || !fs::is_directory(status)) continue;
        fs::directory_iterator it(folder, ec);
        // A failure to open or advance ends the loop and is thrown below it.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!is_leftover_download(platform::path_text(it->path().filename()), names)) continue;
            std::error_code st;
            if (!fs::is_regular_file(it->symlink_status(st)) || st) continue;
            std::error_code rm;
            fs::remove(it->path(), rm);
            if (rm) {
                throw Error(fmt::format("failed to remove {}", platform::path_text(it->path())))
                    .caused_by(rm);
            }
            ++removed;
        }
        if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(folder))).caused_by(ec);
    }
    if (removed > 0) log_debugf("remove_leftover_downloads removed={}", removed);
    return removed;
}

// The recursion changes only `folder`; `removed` adds up over all levels and is never reset here.
// An unreadable folder throws, so the caller checks first that the root is a directory.
void cleanup_extraneous_dir(const fs::path& folder, const fs::path& walk_root, const fs::path& target,
                            const std::unordered_set<std::string>& expected, const CompiledManifestPolicy& policy,
                            std::uint64_t& removed) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(folder))).caused_by(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code st;
        auto status = entry.symlink_status(st);
        if (st) {
            throw Error(fmt::format("failed to read {}", platform::path_text(entry.path()))).caused_by(st);
        }
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            cleanup_extraneous_dir(entry.path(), walk_root, target, expected, policy, removed);
            continue;
        }
        if (!fs::is_regular_file(status)) continue;  // sockets, pipes, devices: not ours
        // Relative to `target`, not to the walk root, as the planned paths are: a file in the root
        // "mods" is compared as "mods/a.jar".
        std::string relative = normalize_match_path(utf8_lossy(entry.path().lexically_relative(target).generic_string()));
        if (spared(relative, expected, policy)) continue;
        std::error_code rm;
        fs::remove(entry.path(), rm);
        if (rm) {
            throw Error(fmt::format("failed to remove {}", platform::path_text(entry.path()))).caused_by(rm);
        }
        ++removed;
    }
    // A failed increment leaves the end iterator, so without this check a partly read folder would
    // pass as finished.
    if (ec) throw Error(fmt::format("failed to read {}", platform::path_text(folder))).caused_by(ec);
    // Subfolders were handled in the loop, so a chain of emptied folders disappears from the
    // bottom up. The walk root stays even when empty, and a folder that cannot be removed is no
    // error.
    if (folder != walk_root) {
        std::error_code ignored;
        if (fs::is_empty(folder, ignored) && !ignored) fs::remove(folder, ignored);
    }
}

std::uint64_t cleanup_extraneous_files(const fs::path& target, const std::vector<ManifestWorkItem>& jobs,
                                       const CompiledManifestPolicy& policy) {
    std::unordered_set<std::string> expected;
    // Normalized the same way as the walked paths, or planned files would miss the lookup and be
    // deleted.
    for (const auto& job : jobs) expected.insert(normalize_match_path(job.relative_path));
    std::vector<fs::path> roots;
    // A policy that names no managed subtree puts the whole target under cleanup.
    if (policy.managed.empty()) {
        roots.push_back(target);
    } else {
        for (const auto& managed : policy.managed) roots.push_back(target / platform::utf8_path(sanitize_relative_path(managed)));
    }
    std::uint64_t removed = 0;
    // Roots may overlap without counting a file twice, since the later walk no longer finds it.
    for (const auto& root : roots) {
        std::error_code ec;
        auto status = fs::symlink_status(root, ec);
        // A missing root is fine; a root that is a link or a file is not ours to walk.
        if (ec || !fs::exists(status) || !fs::is_directory(status)) continue;
        cleanup_extraneous_dir(root, root, target, expected, policy, removed);
    }
    log_debugf("cleanup_extraneous_files removed={} root={}", removed, platform::path_text(target));
    return removed;
}

}  // namespace vellora::services::launcher_install
