#pragma once
// Paths to and from UTF-8 text. std::filesystem::path(std::string) and
// path::string() use the system's narrow encoding, which on Windows (MinGW's
// runtime) is not UTF-8: "Иван" would become eight Latin letters one way and
// question marks the other. Text that is UTF-8 (every string in the core)
// becomes a path through here, and a path becomes text through here.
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
