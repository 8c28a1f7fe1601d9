/*
 * Maps an assembly's name to its folders, lock file and verified index below the root, and removes
 * such folders. The paths are only computed here, not created. Every assembly path goes through
 * assembly_folder_name, so the folders, the lock and the index of one profile stay in step; a
 * change to that function moves them all.
 */
#include "services/launcher/paths.hpp"

#include "core/distinct_name.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher {
namespace fs = std::filesystem;

// For example, "Лето 1.20" becomes "_____1.20", one "_" for each letter and one for the space, and
// then collapses to "_1.20".
std::string sanitize_assembly_name(const std::string& name) {
    std::string trimmed = trim(name);
    if (trimmed.empty()) return "default";
    std::string out;
    for (std::size_t i = 0; i < trimmed.size();) {
        auto c = static_cast<unsigned char>(trimmed[i]);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One "_" per character, whatever its UTF-8 length.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        // A stray continuation byte counts as one character. A sequence cut off at the end may
        // carry `i` past the size, which simply ends the loop.
        out.push_back('_');
        i += len;
    }
    while (out.find("__") != std::string::npos) out = replace_all(out, "__", "_");
    // Names such as "." and ".." survive the filter above but would point at the parent folders
    // instead of a folder of their own.
    if (out.find_first_not_of('.') == std::string::npos) return "default";
    return out;
}

std::string assembly_folder_name(const std::string& name) {
    // Both arguments start from the trimmed name, so spaces around a name do not lead to a
    // different folder.
    return distinct_name(sanitize_assembly_name(name), trim(name));
}

fs::path assembly_data_directory(const fs::path& root, const models::ServerProfile& profile) {
    return root / "game_data" / "assembly" / assembly_folder_name(profile.name);
}

fs::path assembly_game_directory(const fs::path& root, const models::ServerProfile& profile) {
    return root / "game" / "assembly" / assembly_folder_name(profile.name);
}

namespace {
fs::path locks_directory(const fs::path& root) { return root / "game_data" / "locks"; }
}  // namespace

fs::path assembly_lock_file(const fs::path& root, const models::ServerProfile& profile) {
    return locks_directory(root) / ("assembly-" + assembly_folder_name(profile.name) + ".lock");
}

fs::path assembly_verified_index_file(const fs::path& root, const models::ServerProfile& profile) {
    return root / "game_data" / "verified" / ("assembly-" + assembly_folder_name(profile.name) + ".index");
}

fs::path agent_lock_file(const fs::path& root) { return locks_directory(root) / "javaagent.lock"; }

// Unlike an assembly's name, `runtime` enters the file name as given, so it must already be a
// plain folder name.
fs::path runtime_lock_file(const fs::path& root, const std::string& runtime) {
    return locks_directory(root) / ("runtime-" + runtime + ".lock");
}

void remove_directory_if_exists(const fs::path& path) {
    std::error_code ec;
    // Looks at the path itself rather than a link's target, so a dangling link still counts as
    // existing and is removed. A missing path returns here too.
    auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return;
    fs::remove_all(path, ec);
    if (ec) throw Error(fmt::format("failed to remove {}", platform::path_text(path))).caused_by(ec);
}

}  // namespace vellora::services::launcher
