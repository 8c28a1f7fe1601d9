/*
 * Opens a C stream from a filesystem path, using the wide-character call on Windows.
 */
#include "platform/open_file.hpp"

#include <string>

namespace vellora::platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    // Widens the mode character by character, which is enough for its plain ASCII letters.
    std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace vellora::platform
