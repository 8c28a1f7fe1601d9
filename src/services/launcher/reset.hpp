#pragma once
// Deleting an assembly's files: its data folder, its game folder (but for
// the player's own files, unless asked), its verified-file index and its
// saved optional-mod selection.
#include <array>
#include <string>
#include <string_view>

#include "models/catalogue.hpp"

namespace vellora::services::launcher {

// What the player made in an assembly's game folder rather than downloaded:
// worlds, screenshots, the game's options and its server list. Top-level
// names of the game folder.
inline constexpr std::array<std::string_view, 4> kPlayerData = {"saves", "screenshots", "options.txt",
                                                                "servers.dat"};

enum class PlayerData { Keep, Delete };

// Data directory, then game directory (everything in it but kPlayerData when
// `player_data` is Keep; the folder itself goes when nothing is kept), then
// the index, then the selection; the first failure ends it ("failed to
// remove {}"). What does not exist is fine.
// Refused ("another install of this server is running; ...") while an
// install holds the assembly's lock.
void reset_assembly_files(const models::ServerProfile& profile, const std::string& game_directory,
                          PlayerData player_data = PlayerData::Keep);

}  // namespace vellora::services::launcher
