#include "commands/launcher/launcher.hpp"
#include "services/launcher/reset.hpp"
#include "storage/log.hpp"

namespace vellora::commands::launcher {

ordered_json reset_assembly_files(Call& call) {
    auto profile = call.arg<models::ServerProfile>("profile");
    auto game_directory = call.arg<std::string>("gameDirectory");
    log_debugf("[launcher.command] reset_assembly_files start profile={} game_directory={}", profile.name,
               game_directory);
    // The boundary shows the outermost message only ("failed to remove {}").
    services::launcher::reset_assembly_files(profile, game_directory);
    return nothing();
}

}  // namespace vellora::commands::launcher
