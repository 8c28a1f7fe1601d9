#pragma once
#include <filesystem>

namespace vellora::platform {

// Whether pages are drawn without a GPU: no render node under `devices`
// that this user may open, or LIBGL_ALWAYS_SOFTWARE asks for software GL.
// GL is then a software rasteriser, and compositing through it only costs
// memory. Windows always has a display driver: false there.
bool renders_in_software(const std::filesystem::path& devices = "/dev/dri");

}  // namespace vellora::platform
