#include "services/discord/worker.hpp"

#include "storage/log.hpp"

namespace vellora::services::discord {

// Placeholder until the local IPC client lands: presence stays off.
void run_presence_worker(PresenceQueue& queue, const config::DiscordConfig&) {
    log_debug("[discord] failed to connect: Discord IPC client is not implemented yet");
    (void)queue;
}

}  // namespace vellora::services::discord
