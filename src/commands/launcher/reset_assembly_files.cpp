#include "commands/launcher/launcher.hpp"
#include "services/launcher/reset.hpp"
#include "storage/log.hpp"

namespace vellora::commands::launcher {

ordered_json reset_assembly_files(Call& call) {
    auto profile = call.arg<models::ServerProfile>("profile");
    auto game_directory = call.arg<std::string>("gameDirectory");
    // The player's worlds, screenshots, options and server list stay unless
    // the player asked for them to go too.
    const bool delete_player_data = call.optional_arg<bool>("deletePlayerData").value_or(false);
    log_debugf("[launcher.command] reset_assembly_files start profile={} game_directory={}", profile.name,
               game_directory);
    // The boundary shows the outermost message only ("failed to remove {}").
    services::launcher::reset_assembly_files(
        profile, game_directory,
        delete_player_data ? services::launcher::PlayerData::Delete : services::launcher::PlayerData::Keep);
    return nothing();
}

}  // namespace vellora::commands::launcher
