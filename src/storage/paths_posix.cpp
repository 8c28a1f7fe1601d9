/*
 * Finds the user's home and configuration folders from the environment, with the user database as
 * the fallback for home.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "storage/paths.hpp"

namespace vellora::storage {

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd pwd{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked. The
    // strings it finds live in the buffer, and the returned path copies them before the buffer
    // goes.
    if (getpwuid_r(getuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() {
    // A relative value is ignored, as the XDG base directory specification requires.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg);
    }
    if (auto home = home_dir()) return *home / ".config";
    return std::nullopt;
}

}  // namespace vellora::storage
