#pragma once
// How a new version of this program takes the running one's place.
// POSIX (program_update_posix.cpp): the package is the new program itself,
// written beside the one it replaces, so that the final rename never crosses
// file systems, and renamed over it with the old file's mode. Windows
// (program_update_win.cpp): a running program cannot be replaced, so the
// package is an installer, written to the temporary folder and started.
#include <filesystem>
#include <string>
#include <string_view>

namespace vellora::platform {

// Where the package that replaces `target` is written: the prefix and the
// ending of a create_unique_private_file name. On Windows the ending is the
// installer's kind, by the package's address: ".msi" for a Windows Installer
// package, else ".exe".
struct UpdatePackageName {
    std::filesystem::path prefix;
    std::string ending;
};
UpdatePackageName update_package_name(const std::filesystem::path& target, std::string_view package_url);

// Puts the verified `package` in `target`'s place (POSIX), or starts it as
// the installer that does so (Windows: `msiexec /i <package> /passive
// /norestart` for a .msi, else the package with /P; in passive mode progress
// is shown and no question is asked; the installer gets none of our standard
// streams and outlives us). Either way the package file is no longer the
// caller's once this returns. Throws vellora::Error with the system's reason.
void install_program_update(const std::filesystem::path& package, const std::filesystem::path& target);

// True when the running program has to end for an installed update to take
// its place: on Windows the installer replaces files this program holds open.
bool update_ends_program();

}  // namespace vellora::platform
