/*
 * Decides whether drawing falls back to software, from an environment override first and the
 * render nodes second.
 */
#include "platform/graphics.hpp"

#ifndef _WIN32
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace vellora::platform {

bool renders_in_software([[maybe_unused]] const std::filesystem::path& devices) {
#ifdef _WIN32
    return false;
#else
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and "0" do not force it; any other text does, even "false".
    if (forced && *forced && std::strcmp(forced, "0") != 0) return true;
    std::error_code ec;
    // A missing folder yields an empty listing, so the answer is true.
    for (const auto& entry : std::filesystem::directory_iterator(devices, ec)) {
        if (entry.path().filename().string().starts_with("renderD") &&
            ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return false;
        }
    }
    return true;
#endif
}

}  // namespace vellora::platform
