/*
 * Checks for a path without throwing: a failed status query gives false.
 */
#include "core/files.hpp"

namespace vellora {

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

}  // namespace vellora
