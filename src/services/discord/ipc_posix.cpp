/*
 * Builds the ordered list of socket paths by pairing each base folder with each package subfolder,
 * and then with the numbers 0 to 9.
 */
#include "services/discord/ipc.hpp"

#include <cstdlib>

namespace fs = std::filesystem;

namespace vellora::services::discord {

// Sockets in the runtime or temporary folders, and in those of the Flatpak
// and Snap packages.
std::vector<fs::path> discord_ipc_candidates() {
    std::vector<fs::path> out;
    std::vector<fs::path> bases;
    for (const char* key : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(key);
        if (value && *value) bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");
    std::vector<fs::path> folders;
    for (const auto& base : bases) {
        for (const char* sub : {"", "app/com.discordapp.Discord", "snap.discord", ".flatpak/com.discordapp.Discord/xdg-run"}) {
            fs::path folder = *sub ? base / sub : base;
            bool seen = false;
            // Two variables may name one folder, such as TMPDIR set to /tmp; keeping the first
            // avoids trying its sockets twice.
            for (const auto& f : folders) seen = seen || f == folder;
            if (!seen) folders.push_back(folder);
        }
    }
    // The number is outermost, so socket 0 of every folder comes before any socket 1.
    for (int i = 0; i < 10; ++i) {
        for (const auto& folder : folders) out.push_back(folder / ("discord-ipc-" + std::to_string(i)));
    }
    return out;
}

}  // namespace vellora::services::discord
