#pragma once
// The presence worker: connects to Discord, sends the configured default
// activity, then applies queued commands in order until the queue closes.
// While hidden it is not connected and only remembers the latest request;
// shown again, it connects and shows that request. When it cannot connect
// it closes the queue itself, so later requests are dropped at once instead
// of piling up unread (there is no retry).
#include "config/endpoints.hpp"
#include "core/json.hpp"
#include "models/launch.hpp"
#include "services/discord/ipc.hpp"
#include "services/discord/presence.hpp"

namespace vellora::services::discord {

// The activity Discord is given for a request: each text from the payload,
// else from the configuration; a start time stamp only when requested; the
// four image fields as assets only when one of them has a value.
json build_activity(const config::DiscordConfig& config, const models::DiscordActivityPayload& payload);

void apply_activity(DiscordIpcClient& client, const config::DiscordConfig& config,
                    const models::DiscordActivityPayload& payload);

// Connects through the first of `candidates` that accepts; started hidden,
// only once shown. A stop request ends the worker after the command in hand
// (any wait for Discord included); commands still queued are dropped.
void run_presence_worker(PresenceQueue& queue, const config::DiscordConfig& config,
                         std::vector<std::filesystem::path> candidates, bool shown = true, IpcTimings timings = {},
                         std::stop_token stop = {});

}  // namespace vellora::services::discord
