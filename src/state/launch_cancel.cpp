/*
 * Keeps one slot for the current operation: begin fills it, cancel stops the source in it, and the
 * ticket's destructor empties it through release.
 */
#include "state/launch_cancel.hpp"

#include "core/error.hpp"

namespace vellora::state {

LaunchCancel::Ticket LaunchCancel::begin(std::stop_token parent) {
    std::lock_guard lock(mutex_);
    std::stop_source source;
    // Copies of a stop_source share one stop state, so stopping this copy also stops the ticket.
    current_ = source;
    current_id_ = next_id_++;
    return Ticket(*this, source, std::move(parent), current_id_);
}

bool LaunchCancel::cancel() {
    std::lock_guard lock(mutex_);
    if (!current_) return false;
    current_->request_stop();
    return true;
}

void LaunchCancel::release(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // A replaced ticket must not clear its successor: after tickets 1 and 2 have begun, destroying
    // ticket 1 finds id 2 here and leaves the slot alone.
    if (current_id_ != id) return;
    current_.reset();
    current_id_ = 0;
}

void throw_if_cancelled(const LaunchCancel::Ticket& ticket) {
    if (ticket.cancelled()) throw Error(ErrorKind::cancelled, kCancelledMessage);
}

}  // namespace vellora::state
