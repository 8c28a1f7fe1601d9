#pragma once
// The platforms a network may serve, named by the updater's "<target>-<arch>"
// keys ("windows-x86_64", "linux-aarch64", ...).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.hpp"

namespace vellora::pack {

std::string platform_key(const Platform& platform);

// Every platform the launcher is built for, Windows x64 first.
const std::vector<Platform>& served_platforms();

std::optional<Platform> platform_from_key(const std::string& key);

// The keys of the platforms whose launcher installs a file of this path,
// decided by the same words the launcher's own platform filter reads.
std::vector<std::string> platforms_installing(const std::string& path);

}  // namespace vellora::pack
