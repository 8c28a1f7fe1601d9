#include "platform/environment.hpp"
#include "platform/utf8_path.hpp"
#include "storage/paths.hpp"

namespace vellora::storage {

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

}  // namespace vellora::storage
