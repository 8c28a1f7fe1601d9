/*
 * Decides from the words in a path whether a file suits the given platform, and filters manifest
 * entries by that. The path is split into lower-case words, which are matched whole against
 * operating system names first and processor names second. A path that names neither is kept.
 */
#include "services/launcher_manifest/platform_filter.hpp"

#include <algorithm>

#include "core/strings.hpp"

namespace vellora::services::launcher_manifest {
namespace {

std::vector<std::string> path_words(const std::string& path) {
    std::vector<std::string> words;
    std::string word;
    for (char raw : to_lower_ascii(path)) {
        auto c = static_cast<unsigned char>(raw);
        // "_" belongs to a word, so "x86_64" stays whole while "x86-64" splits into "x86" and
        // "64"; that split form is what the pair lookup is for.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            word.push_back(static_cast<char>(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

struct Words {
    std::vector<std::string> list;
    bool any(std::initializer_list<const char*> names) const {
        return std::any_of(list.begin(), list.end(), [&](const std::string& w) {
            return std::any_of(names.begin(), names.end(), [&](const char* n) { return w == n; });
        });
    }
    bool pair(const char* first, const char* second) const {
        // Adding to the index rather than subtracting from the size keeps an empty list from
        // wrapping around.
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            if (list[i] == first && list[i + 1] == second) return true;
        }
        return false;
    }
};

}  // namespace

bool is_platform_specific_file_needed(const std::string& path, const Platform& platform) {
    Words w{path_words(path)};
    if (w.list.empty()) return true;

    bool windows = w.any({"win", "win32", "win64", "windows"});
    bool mac = w.any({"osx", "darwin", "macos"});
    bool linux_os = w.any({"linux"});
    bool ours = platform.os == Os::Windows ? windows : platform.os == Os::MacOs ? mac : linux_os;
    bool foreign = (platform.os != Os::Windows && windows) || (platform.os != Os::MacOs && mac) ||
                   (platform.os != Os::Linux && linux_os);
    // A path naming several systems is kept as long as ours is among them.
    if (!ours && foreign) return false;

    bool x64 = w.any({"x64", "amd64", "x86_64"}) || w.pair("x86", "64");
    bool arm64 = w.any({"aarch64", "aarch_64", "arm64"}) || w.pair("arm", "64");
    // "x86-64" sets this as well as `x64`, so the cases below must not take `x86` alone as proof
    // of a 32-bit file.
    bool x86 = w.any({"i386", "i686", "x86"});
    bool arm = w.any({"arm"}) ||
               std::any_of(w.list.begin(), w.list.end(), [](const std::string& s) { return s.starts_with("armv"); });

    switch (platform.arch) {
        case Arch::X64:
            // For "x86-64" both `x64` and `x86` are true, and testing `x64` first keeps the file;
            // "x86" alone fails both halves.
            if (arm) return x64;
            return x64 || (!arm64 && !x86);
        case Arch::Arm64:
            if (x86) return arm64;
            return arm64 || (!x64 && !arm);
        case Arch::X86:
            if (arm) return false;
            // Excluding `x64` drops "x86-64" here although its first word matches.
            return (x86 && !x64) || (!x64 && !arm64);
        case Arch::Arm:
            // "arm-64" sets both ARM flags, so `arm` counts only without `arm64`.
            return (arm && !arm64) || (!x64 && !x86 && !arm64);
        case Arch::Other:
            return !x64 && !arm64 && !x86 && !arm;
    }
    return true;
}

std::vector<json> filter_files_for_current_platform(std::vector<json> entries, const Platform& platform) {
    std::erase_if(entries, [&](const json& entry) {
        if (!entry.is_object()) return true;
        const std::string* path = string_member(entry, "path");
        // Without a path to judge by, the entry stays.
        if (!path) return false;
        std::string trimmed = trim(*path);
        return !trimmed.empty() && !is_platform_specific_file_needed(trimmed, platform);
    });
    return entries;
}

}  // namespace vellora::services::launcher_manifest
