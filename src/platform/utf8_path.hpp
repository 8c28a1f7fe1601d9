#pragma once
// Paths to and from UTF-8 text. On Windows, MinGW's std::filesystem::path
// reads narrow text (path(std::string), path / std::string) in the C
// runtime's locale, not as UTF-8: "Иван" becomes eight Latin letters. Its
// path::string() gives UTF-8, but that is the library's choice, not the
// standard's. Text that is UTF-8 (every string in the core) becomes a path
// through here, and a path becomes text through here; a name made from
// another path is joined as a path (name += ".download"), never through
// its text.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/strings.hpp"

namespace vellora::platform {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The UTF-8 text of a path: for messages, stored records and the command
// lines of other programs. Bytes that are not UTF-8 (a POSIX name) and
// unpaired UTF-16 halves (a Windows name) become U+FFFD.
inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return utf8_lossy(path.string());
    }
#else
    return utf8_lossy(path.string());
#endif
}

}  // namespace vellora::platform
