#include "services/discord/ipc.hpp"

namespace fs = std::filesystem;

namespace vellora::services::discord {

// Pipes named in the one namespace of pipes.
std::vector<fs::path> discord_ipc_candidates() {
    std::vector<fs::path> out;
    for (int i = 0; i < 10; ++i) out.emplace_back("\\\\?\\pipe\\discord-ipc-" + std::to_string(i));
    return out;
}

}  // namespace vellora::services::discord
