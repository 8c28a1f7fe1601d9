#pragma once
// Deleting an assembly's files: both of its folders and its saved
// optional-mod selection.
#include <string>

#include "models/catalogue.hpp"

namespace vellora::services::launcher {

// Data directory, then game directory, then the selection; the first
// failure ends it ("failed to remove {}"). Folders that do not exist are fine.
// Refused ("another install of this server is running; ...") while an
// install holds the assembly's lock.
void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory);

}  // namespace vellora::services::launcher
