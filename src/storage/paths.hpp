#pragma once
// Where the user's folders are (paths_posix.cpp, paths_win.cpp).
#include <filesystem>
#include <optional>

namespace vellora::storage {

// $HOME, else the account's home from the user database; nullopt when neither.
// Windows: %HOME% when it is a full Windows path, else %USERPROFILE%.
std::optional<std::filesystem::path> home_dir();
// The per-user configuration folder ($XDG_CONFIG_HOME, else ~/.config;
// Windows: %APPDATA%).
std::optional<std::filesystem::path> config_dir();

}  // namespace vellora::storage
