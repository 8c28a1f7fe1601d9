#pragma once
// What the doctor looks at on this computer: the game folder, the Java each
// installed assembly would run with, the Discord socket, the keyring and the
// application directory's modes.
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform.hpp"
#include "models/settings.hpp"
#include "services/diagnostics/report.hpp"

namespace vellora::services::diagnostics {

// Writable (a probe file is made and removed) and its free space; a folder
// not made yet is judged by its nearest existing parent.
CheckResult game_folder_check(const std::filesystem::path& game_directory);

// An assembly found below the game folder, with its file counts.
struct InstalledAssembly {
    std::string name;
    std::filesystem::path data_directory;
    std::filesystem::path game_directory;
    std::string version;  // the base Minecraft version of its version files, or ""
    std::uint64_t data_files = 0;
    std::uint64_t game_files = 0;
    std::uint64_t bytes = 0;
};
std::vector<InstalledAssembly> installed_assemblies(const std::filesystem::path& game_directory);

// One row per installed assembly: the Java a launch would choose, and the
// version it reports.
std::vector<CheckResult> java_checks(const std::filesystem::path& game_directory,
                                     const std::vector<InstalledAssembly>& assemblies,
                                     const models::LauncherSettings& settings, const Platform& platform);

CheckResult discord_check();
// Where saved sign-ins are sealed (the desktop keyring when it answers, else
// the key file) and whether the keys there can be read. It only looks: a key
// that does not exist yet is reported, never made.
CheckResult keyring_check();
// The application directory and its secret files must not be open to others.
CheckResult app_dir_check(const std::filesystem::path& app_dir);

}  // namespace vellora::services::diagnostics
