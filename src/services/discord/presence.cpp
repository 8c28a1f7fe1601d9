/*
 * Passes presence requests from callers to one worker thread through a locked queue. The handle
 * creates queue and worker together or, when the configuration is disabled, neither, and its
 * requests then do nothing. Stopping closes the queue before it joins, so a worker asleep in pop
 * wakes up.
 */
#include "services/discord/presence.hpp"

#include <thread>

#include "services/discord/worker.hpp"
#include "storage/log.hpp"

namespace vellora::services::discord {

void PresenceQueue::push(PresenceCommand command) {
    {
        std::lock_guard lock(mutex_);
        // Dropped without an error, so late senders need no check of their own.
        if (closed_) return;
        items_.push_back(std::move(command));
    }
    ready_.notify_one();
}

std::optional<PresenceCommand> PresenceQueue::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    // Empty here means closed: commands queued before the close are handed out first.
    if (items_.empty()) return std::nullopt;
    auto command = std::move(items_.front());
    items_.pop_front();
    return command;
}

void PresenceQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

DiscordPresenceHandle::DiscordPresenceHandle(const config::DiscordConfig& config, bool shown) {
    if (!config.is_enabled()) {
        log_debug("[discord] rich presence disabled: DISCORD_CLIENT_ID is empty");
        return;
    }
    queue_ = std::make_shared<PresenceQueue>();
    // The socket folders come from the environment, read here and not on the
    // worker: another thread may be changing it.
    worker_ = std::jthread([queue = queue_, config, shown, candidates = discord_ipc_candidates()](std::stop_token stop) mutable {
        // The thread has its own copy of the config, which the worker holds by reference until it
        // returns.
        run_presence_worker(*queue, config, std::move(candidates), shown, {}, std::move(stop));
    });
}

DiscordPresenceHandle::~DiscordPresenceHandle() { stop(); }

void DiscordPresenceHandle::stop() {
    // Held through the join, so a second caller waits here and then finds nothing left to join.
    std::lock_guard lock(stop_mutex_);
    if (queue_) queue_->close();
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
}

void DiscordPresenceHandle::set_activity(models::DiscordActivityPayload payload) {
    if (queue_) queue_->push(SetActivity{std::move(payload)});
}

void DiscordPresenceHandle::clear_activity() {
    if (queue_) queue_->push(ClearActivity{});
}

void DiscordPresenceHandle::set_shown(bool shown) {
    if (queue_) queue_->push(SetShown{shown});
}

}  // namespace vellora::services::discord
