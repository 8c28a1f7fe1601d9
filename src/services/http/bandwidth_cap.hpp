#pragma once
// One download budget shared by every transfer that asks for it, however
// many run at once: a token bucket the transfers take their bytes from.
// Its rate may change at any moment, also while transfers wait on it, and
// a waiting transfer sees the new rate at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace vellora::services::http {

class BandwidthCap {
public:
    // The longest a waiting transfer sleeps before it looks at its stop
    // condition again.
    static constexpr std::chrono::milliseconds kSlice{50};

    // Bytes per second for all transfers together; 0 means no cap.
    void set_rate(std::uint64_t bytes_per_second);
    std::uint64_t rate() const;

    // Lets `bytes` that just arrived pass. Returns at once while there is no
    // cap or the budget is not spent (a chunk may overdraw it; the next ones
    // wait until it is paid back), else waits for the budget in slices,
    // returning false as soon as `stopped` says so.
    bool take(std::size_t bytes, const std::function<bool()>& stopped);

private:
    using Clock = std::chrono::steady_clock;

    // Adds what the rate gave since the last refill, up to a short burst.
    void refill(Clock::time_point now);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t rate_ = 0;
    double tokens_ = 0;
    Clock::time_point refilled_ = Clock::now();
};

// Bytes per second of a limit in MB/s (1 MB = 1,048,576 bytes, as the
// progress line counts); 0 for none.
std::uint64_t bytes_per_second(std::optional<double> megabytes_per_second);

}  // namespace vellora::services::http
