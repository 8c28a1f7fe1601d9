/*
 * Answers false on Windows without looking at the device folder.
 */
#include "platform/graphics.hpp"

namespace vellora::platform {

bool renders_in_software(const std::filesystem::path&) { return false; }

}  // namespace vellora::platform
