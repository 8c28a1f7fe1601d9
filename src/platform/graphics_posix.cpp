/*
 * Looks for one render node this user can read and write, unless the environment already forces
 * software drawing.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/graphics.hpp"

namespace vellora::platform {

bool renders_in_software(const std::filesystem::path& devices) {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0) return true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devices, ec)) {
        // Only names such as renderD128 count; a card0 entry is passed over.
        if (entry.path().filename().string().starts_with("renderD") &&
            ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace vellora::platform
