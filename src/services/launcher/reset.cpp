#include "services/launcher/reset.hpp"

#include <vector>

#include "core/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {
namespace {

bool is_player_data(const std::filesystem::path& name) {
    for (auto kept : kPlayerData) {
        if (name == platform::utf8_path(kept)) return true;
    }
    return false;
}

// Empties the game folder but for the player's own files, and removes it
// when none was there. A link in the folder is removed, never followed.
void remove_all_but_player_data(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        remove_directory_if_exists(folder);
        return;
    }
    // Listed first, removed after: a folder is not changed while it is read.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) throw Error(fmt::format("failed to remove {}", platform::path_text(folder))).caused_by(ec);
    std::string kept;
    for (const auto& entry : entries) {
        if (is_player_data(entry.filename())) {
            kept += (kept.empty() ? "" : ", ") + platform::path_text(entry.filename());
            continue;
        }
        fs::remove_all(entry, ec);
        if (ec) throw Error(fmt::format("failed to remove {}", platform::path_text(entry))).caused_by(ec);
    }
    if (kept.empty()) {
        remove_directory_if_exists(folder);
    } else {
        log_debugf("reset_assembly_files kept the player's {} in {}", kept, platform::path_text(folder));
    }
}

}  // namespace

void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory,
                          PlayerData player_data) {
    const std::filesystem::path root = platform::utf8_path(game_directory);
    auto data_dir = assembly_data_directory(root, profile);
    auto game_dir = assembly_game_directory(root, profile);
    log_debugf("reset_assembly_files profile={} data_dir={} game_dir={}", profile.name, platform::path_text(data_dir),
               platform::path_text(game_dir));
    // A reset runs on the shell's main thread, so it does not wait: removing
    // the folders under a running install would leave it writing into nothing.
    auto lock = platform::FileLock::try_lock(assembly_lock_file(root, profile));
    if (!lock) throw Error(ErrorKind::busy, "another install of this server is running; try again when it has finished");
    remove_directory_if_exists(data_dir);
    if (player_data == PlayerData::Keep) {
        remove_all_but_player_data(game_dir);
    } else {
        remove_directory_if_exists(game_dir);
    }
    // Its entries could no longer match anything; it goes with the files.
    auto index = assembly_verified_index_file(root, profile);
    std::error_code ec;
    std::filesystem::remove(index, ec);
    if (ec) throw Error(fmt::format("failed to remove {}", platform::path_text(index))).caused_by(ec);
    optional_mods::delete_selection(profile);
}

}  // namespace vellora::services::launcher
