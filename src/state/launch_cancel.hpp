#pragma once
// The stop source of the install or launch preparation under way, so that
// `cancel_launch` can stop it from another thread. Each operation takes a
// ticket for its whole run and hands the ticket's token down to its steps;
// a cancel stops whichever operation holds the slot at that moment.
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vellora::state {

class LaunchCancel {
public:
    class Ticket {
    public:
        Ticket(LaunchCancel& owner, std::stop_source source, std::stop_token parent, std::uint64_t id)
            : owner_(owner), source_(source), link_(std::move(parent), Relay{source}), id_(id) {}
        ~Ticket() { owner_.release(id_); }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        std::stop_token token() const { return source_.get_token(); }
        bool cancelled() const { return source_.stop_requested(); }

    private:
        // Forwards the parent's stop (the program closing) to this ticket.
        struct Relay {
            std::stop_source source;
            void operator()() { source.request_stop(); }
        };
        LaunchCancel& owner_;
        std::stop_source source_;
        std::stop_callback<Relay> link_;
        std::uint64_t id_;
    };

    // Starts an operation: its ticket owns the slot until it is destroyed or
    // a newer operation begins. The ticket also stops when `parent` does.
    Ticket begin(std::stop_token parent);

    // Stops the operation holding the slot; true when there was one.
    bool cancel();

private:
    void release(std::uint64_t id);

    std::mutex mutex_;
    std::optional<std::stop_source> current_;
    std::uint64_t current_id_ = 0;
    std::uint64_t next_id_ = 1;
};

// The error a stopped install or launch answers with.
inline constexpr const char* kCancelledMessage = "cancelled";
// Throws Error(kCancelledMessage) once the ticket's operation was stopped.
void throw_if_cancelled(const LaunchCancel::Ticket& ticket);

}  // namespace vellora::state
