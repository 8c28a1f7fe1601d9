#include "services/discord/worker.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

namespace vellora::services::discord {

namespace {

const std::optional<std::string>& pick(const std::optional<std::string>& requested,
                                       const std::optional<std::string>& configured) {
    return requested ? requested : configured;
}

}  // namespace

json build_activity(const config::DiscordConfig& config, const models::DiscordActivityPayload& payload) {
    json activity = json::object();
    if (const auto& details = pick(payload.details, config.details)) activity["details"] = *details;
    if (const auto& state = pick(payload.state, config.state)) activity["state"] = *state;
    if (payload.start_timestamp) activity["timestamps"] = json{{"start", *payload.start_timestamp}};

    json assets = json::object();
    if (const auto& v = pick(payload.large_image_key, config.large_image_key)) assets["large_image"] = *v;
    if (const auto& v = pick(payload.large_image_text, config.large_image_text)) assets["large_text"] = *v;
    if (const auto& v = pick(payload.small_image_key, config.small_image_key)) assets["small_image"] = *v;
    if (const auto& v = pick(payload.small_image_text, config.small_image_text)) assets["small_text"] = *v;
    if (!assets.empty()) activity["assets"] = std::move(assets);
    return activity;
}

void apply_activity(DiscordIpcClient& client, const config::DiscordConfig& config,
                    const models::DiscordActivityPayload& payload) {
    client.set_activity(build_activity(config, payload));
}

void run_presence_worker(PresenceQueue& queue, const config::DiscordConfig& config,
                         std::vector<std::filesystem::path> candidates, IpcTimings timings, std::stop_token stop) {
    DiscordIpcClient client(trim(config.client_id.value_or("")), std::move(candidates), timings, stop);
    try {
        client.connect();
    } catch (const std::exception& e) {
        log_debug(std::string("[discord] failed to connect: ") + chain_text(e));
        queue.close();
        return;
    }
    log_debug("[discord] rich presence connected");
    try {
        apply_activity(client, config, {});
    } catch (const std::exception& e) {
        log_debug(std::string("[discord] failed to set initial activity: ") + chain_text(e));
    }
    while (auto command = queue.pop()) {
        if (stop.stop_requested()) break;
        if (auto* set = std::get_if<SetActivity>(&*command)) {
            try {
                apply_activity(client, config, set->payload);
            } catch (const std::exception& e) {
                log_debug(std::string("[discord] failed to update activity: ") + chain_text(e));
            }
        } else {
            try {
                client.clear_activity();
            } catch (const std::exception& e) {
                log_debug(std::string("[discord] failed to clear activity: ") + chain_text(e));
            }
        }
    }
    client.close();
}

}  // namespace vellora::services::discord
