#include "services/launcher/reset.hpp"

#include "core/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {

void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory) {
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
    remove_directory_if_exists(game_dir);
    // Its entries could no longer match anything; it goes with the files.
    auto index = assembly_verified_index_file(root, profile);
    std::error_code ec;
    std::filesystem::remove(index, ec);
    if (ec) throw Error(fmt::format("failed to remove {}", platform::path_text(index))).caused_by(ec);
    optional_mods::delete_selection(profile);
}

}  // namespace vellora::services::launcher
