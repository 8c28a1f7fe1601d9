/*
 * Keeps one fixed list of platforms and answers the other questions by walking it, so that keys,
 * lookups and install decisions agree on what is served.
 */
#include "pack/platforms.hpp"

#include "services/launcher_manifest/platform_filter.hpp"

namespace vellora::pack {

std::string platform_key(const Platform& platform) { return platform.update_target() + "-" + platform.update_arch(); }

const std::vector<Platform>& served_platforms() {
    static const std::vector<Platform> platforms = {
        {Os::Windows, Arch::X64}, {Os::Windows, Arch::X86}, {Os::Windows, Arch::Arm64}, {Os::Linux, Arch::X64},
        {Os::Linux, Arch::Arm64}, {Os::MacOs, Arch::X64},   {Os::MacOs, Arch::Arm64},
    };
    return platforms;
}

// Compares the exact text, so a key in another letter case finds nothing.
std::optional<Platform> platform_from_key(const std::string& key) {
    for (const auto& platform : served_platforms()) {
        if (platform_key(platform) == key) return platform;
    }
    return std::nullopt;
}

// Keys follow the order of served_platforms(). An empty result makes check_manifest warn about the
// file.
std::vector<std::string> platforms_installing(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& platform : served_platforms()) {
        if (services::launcher_manifest::is_platform_specific_file_needed(path, platform)) {
            keys.push_back(platform_key(platform));
        }
    }
    return keys;
}

}  // namespace vellora::pack
