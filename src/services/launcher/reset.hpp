#pragma once
// Deleting an assembly's files: both of its folders, its verified-file index
// and its saved optional-mod selection.
#include <string>

#include "models/catalogue.hpp"

namespace vellora::services::launcher {

// Data directory, then game directory, then the index, then the selection;
// the first failure ends it ("failed to remove {}"). What does not exist is
// fine.
// Refused ("another install of this server is running; ...") while an
// install holds the assembly's lock.
void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory);

}  // namespace vellora::services::launcher
