/*
 * Turns queued presence commands into calls on the Discord client, all on the worker's thread.
 * run_presence_worker owns the client and a Presence, which remembers the wanted activity apart
 * from whether there is a connection. Commands always update the wanted activity but reach Discord
 * only while connected, and showing sends the remembered one. A failed connection ends the worker,
 * while a failed update is just logged.
 */
#include "services/discord/worker.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

namespace vellora::services::discord {

namespace {

// Only the presence of a value counts, so a requested empty text still wins over the configured
// one. The result refers to one of the arguments and is valid only as long as they are.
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

// Lets the client's errors through; Presence::send catches and logs them.
void apply_activity(DiscordIpcClient& client, const config::DiscordConfig& config,
                    const models::DiscordActivityPayload& payload) {
    client.set_activity(build_activity(config, payload));
}

namespace {

// The worker's side of the presence: the connection while shown, and the
// activity Discord should show, kept while hidden so showing can restore it.
class Presence {
public:
    // Keeps references only: the client and the config must outlive this object.
    Presence(DiscordIpcClient& client, const config::DiscordConfig& config) : client_(client), config_(config) {}

    bool connected() const { return connected_; }

    // Connects and shows the wanted activity; false when Discord cannot be
    // reached (logged).
    bool show() {
        try {
            client_.connect();
        } catch (const std::exception& e) {
            log_debug(std::string("[discord] failed to connect: ") + chain_text(e));
            return false;
        }
        // Set before the activity is sent, so a failed send still counts as connected and hide()
        // will close the connection.
        connected_ = true;
        log_debug("[discord] rich presence connected");
        // Cleared: a new connection shows nothing.
        if (wanted_) send(*wanted_, requested_ ? "update" : "set initial");
        // True even when the activity could not be sent: only a failed connection makes the worker
        // give up.
        return true;
    }

    // Clears what Discord shows and disconnects; the wanted activity stays.
    void hide() {
        if (!connected_) return;
        // Clearing needs the connection, so it comes before the close; if it fails, the close
        // still follows.
        send_clear();
        client_.close();
        connected_ = false;
        log_debug("[discord] rich presence hidden");
    }

    void set(const models::DiscordActivityPayload& payload) {
        // Stored before any sending, so a request made while hidden, or one that failed, is what
        // the next show() sends.
        wanted_ = payload;
        requested_ = true;
        if (connected_) send(payload, "update");
    }

    void clear() {
        // Emptied, not set back to a default payload: after a clear, hiding and showing again must
        // not bring the configured activity back.
        wanted_.reset();
        requested_ = true;
        if (connected_) send_clear();
    }

private:
    // Failures are logged as "[discord] failed to <what> activity: ...".
    void send(const models::DiscordActivityPayload& payload, const char* what) {
        try {
            apply_activity(client_, config_, payload);
        } catch (const std::exception& e) {
            log_debugf("[discord] failed to {} activity: {}", what, chain_text(e));
        }
    }

    void send_clear() {
        try {
            client_.clear_activity();
        } catch (const std::exception& e) {
            log_debugf("[discord] failed to clear activity: {}", chain_text(e));
        }
    }

    DiscordIpcClient& client_;
    const config::DiscordConfig& config_;
    // The configured defaults until a request replaces them; nothing once cleared.
    std::optional<models::DiscordActivityPayload> wanted_ = models::DiscordActivityPayload{};
    // Only picks the wording of show()'s log line, "set initial" until the first set or clear.
    bool requested_ = false;
    bool connected_ = false;
};

}  // namespace

void run_presence_worker(PresenceQueue& queue, const config::DiscordConfig& config,
                         std::vector<std::filesystem::path> candidates, bool shown, IpcTimings timings,
                         std::stop_token stop) {
    DiscordIpcClient client(trim(config.client_id.value_or("")), std::move(candidates), timings, stop);
    Presence presence(client, config);
    if (shown && !presence.show()) {
        queue.close();
        return;
    }
    if (!shown) log_debug("[discord] rich presence hidden by the settings");
    while (auto command = queue.pop()) {
        // pop() knows nothing of the stop token. It wakes because the queue is closed, and may
        // then still hand out an older command, which is dropped here.
        if (stop.stop_requested()) break;
        if (const auto* set = std::get_if<SetActivity>(&*command)) {
            presence.set(set->payload);
        } else if (std::holds_alternative<ClearActivity>(*command)) {
            presence.clear();
        } else if (!std::get<SetShown>(*command).shown) {
            // Repeats are harmless: hide() returns when not connected, and the next branch
            // connects only when there is no connection yet.
            presence.hide();
        } else if (!presence.connected() && !presence.show()) {
            queue.close();
            return;
        }
    }
    client.close();
}

}  // namespace vellora::services::discord
