/*
 * Shares one byte budget among concurrent transfers. Time adds tokens at the current rate, each
 * arriving chunk subtracts its size, and a balance at or below zero makes callers wait. One mutex
 * guards it all.
 */
#include "services/http/bandwidth_cap.hpp"

#include <algorithm>
#include <cmath>

namespace vellora::services::http {
namespace {

// The most the budget saves up while nobody takes from it: a tenth of a
// second's worth, so an idle moment is not followed by a long burst.
constexpr double kBurstSeconds = 0.1;

}  // namespace

void BandwidthCap::set_rate(std::uint64_t bytes_per_second) {
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (rate_ == 0) {
            // A new cap starts with an empty budget.
            tokens_ = 0;
            refilled_ = now;
        } else {
            // Credits the time up to now at the old rate before the new one applies.
            refill(now);
        }
        rate_ = bytes_per_second;
    }
    changed_.notify_all();
}

std::uint64_t BandwidthCap::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void BandwidthCap::refill(Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    const double rate = static_cast<double>(rate_);
    tokens_ = std::min(tokens_ + elapsed * rate, rate * kBurstSeconds);
}

// The stop check runs with the mutex held, so it must be quick and must not call back into this
// object.
bool BandwidthCap::take(std::size_t bytes, const std::function<bool()>& stopped) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (rate_ == 0) return true;
        refill(Clock::now());
        if (tokens_ > 0) {
            tokens_ -= static_cast<double>(bytes);
            return true;
        }
        if (stopped()) return false;
        // At 1,048,576 bytes/s a debt of 131,072 takes 0.125 s, slept in slices of about 50, 50
        // and 25 ms. The extra 100 microseconds lift the balance above zero.
        const auto until_paid = std::chrono::duration<double>(-tokens_ / static_cast<double>(rate_));
        const auto wait = std::min<Clock::duration>(std::chrono::duration_cast<Clock::duration>(until_paid) +
                                                        std::chrono::microseconds(100),
                                                    kSlice);
        changed_.wait_for(lock, wait);
        if (stopped()) return false;
    }
}

std::uint64_t bytes_per_second(std::optional<double> megabytes_per_second) {
    if (!megabytes_per_second || !std::isfinite(*megabytes_per_second) || *megabytes_per_second <= 0) return 0;
    // A tiny limit rounds to 0, which would mean no cap, hence at least 1.
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(*megabytes_per_second * 1048576.0)));
}

}  // namespace vellora::services::http
