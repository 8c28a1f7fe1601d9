#pragma once
// The presence worker: connects to Discord, sends the configured default
// activity, then applies queued commands until the queue closes.
#include "config/endpoints.hpp"
#include "services/discord/presence.hpp"

namespace vellora::services::discord {

void run_presence_worker(PresenceQueue& queue, const config::DiscordConfig& config);

}  // namespace vellora::services::discord
