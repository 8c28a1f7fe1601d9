#pragma once
// File-system questions asked all over the launcher.
#include <filesystem>

namespace vellora {

// True when the path's metadata can be read (links followed): a dangling
// link or an unreadable path counts as missing.
bool path_exists(const std::filesystem::path& path);

}  // namespace vellora
