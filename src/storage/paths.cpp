#include "storage/paths.hpp"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <vector>

#include "platform/environment.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::storage {

#ifdef _WIN32

std::optional<std::filesystem::path> home_dir() {
    // %HOME% when it is a full Windows path (a POSIX one from an MSYS shell
    // is not), else the profile folder, C:\Users\<name>. Read as UTF-16, so
    // a Cyrillic user name survives.
    if (auto home = platform::get_env("HOME"); home && !home->empty()) {
        auto path = platform::utf8_path(*home);
        if (path.is_absolute()) return path;
    }
    if (auto profile = platform::get_env("USERPROFILE"); profile && !profile->empty()) {
        return platform::utf8_path(*profile);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() {
    if (auto appdata = platform::get_env("APPDATA"); appdata && !appdata->empty()) {
        return platform::utf8_path(*appdata);
    }
    return std::nullopt;
}

#else

std::optional<std::filesystem::path> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    std::vector<char> buffer(16384);
    passwd pwd{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> config_dir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg);
    }
    if (auto home = home_dir()) return *home / ".config";
    return std::nullopt;
}

#endif

}  // namespace vellora::storage
