#pragma once
// Discord rich presence: one worker thread owns the connection to the local
// Discord client and applies activity changes taken from an unbounded queue.
// Senders (the presence commands, the game launch) never block. The player
// can hide the presence (the "discordPresence" setting): the worker then
// keeps the latest request to itself until it is shown again.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "config/endpoints.hpp"
#include "models/launch.hpp"

namespace vellora::services::discord {

struct SetActivity {
    models::DiscordActivityPayload payload;
};
struct ClearActivity {};
// Hidden: Discord shows nothing and is not connected to.
struct SetShown {
    bool shown = true;
};
using PresenceCommand = std::variant<SetActivity, ClearActivity, SetShown>;

// The queue between senders and the worker. Closing it ends the worker.
class PresenceQueue {
public:
    void push(PresenceCommand command);
    // Blocks for the next command; nullopt once closed and drained.
    std::optional<PresenceCommand> pop();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<PresenceCommand> items_;
    bool closed_ = false;
};

class DiscordPresenceHandle {
public:
    // Starts the worker, or returns a handle without a queue when presence
    // is disabled (logs "[discord] rich presence disabled: ..."). A worker
    // started hidden connects only once it is shown.
    explicit DiscordPresenceHandle(const config::DiscordConfig& config, bool shown = true);
    ~DiscordPresenceHandle();  // stops
    // Closes the queue, stops any wait for Discord and joins the worker
    // (which says goodbye to Discord first); later requests are dropped.
    // Safe to call more than once and from any thread but the worker.
    void stop();
    DiscordPresenceHandle(const DiscordPresenceHandle&) = delete;
    DiscordPresenceHandle& operator=(const DiscordPresenceHandle&) = delete;

    bool enabled() const { return queue_ != nullptr; }
    void set_activity(models::DiscordActivityPayload payload);
    void clear_activity();
    // Hides or shows the presence, in order with the requests around it.
    void set_shown(bool shown);

private:
    std::shared_ptr<PresenceQueue> queue_;
    std::mutex stop_mutex_;
    std::jthread worker_;
};

}  // namespace vellora::services::discord
