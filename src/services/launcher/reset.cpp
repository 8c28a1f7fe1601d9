#include "services/launcher/reset.hpp"

#include "services/launcher/paths.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "storage/log.hpp"

namespace vellora::services::launcher {

void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory) {
    std::filesystem::path root(game_directory);
    auto data_dir = assembly_data_directory(root, profile);
    auto game_dir = assembly_game_directory(root, profile);
    log_debugf("reset_assembly_files profile={} data_dir={} game_dir={}", profile.name, data_dir.string(),
               game_dir.string());
    remove_directory_if_exists(data_dir);
    remove_directory_if_exists(game_dir);
    optional_mods::delete_selection(profile);
}

}  // namespace vellora::services::launcher
