#pragma once
// Paths from UTF-8 text. std::filesystem::path(std::string) reads the bytes
// in the system's narrow encoding, which on Windows (MinGW's runtime) is not
// UTF-8: "Иван" would become eight Latin letters. Text that is UTF-8 (every
// string in the core) becomes a path through here.
#include <filesystem>
#include <string>
#include <string_view>

namespace vellora::platform {

inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vellora::platform
