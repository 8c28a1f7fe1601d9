#pragma once
// Progress of a download the player waits for: the bytes done of the
// answer's size, how fast they come, and the records that tell the player.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "services/http/client.hpp"
#include "services/launcher/progress.hpp"

namespace vellora::services::launcher {

// Bytes of one download so far, and in all when the answer gave its size.
using ByteProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// `inner` with each chunk counted into `on_bytes` (after `inner` took it);
// the count starts at zero for every request this sink serves.
http::Sink counting_sink(http::Sink inner, ByteProgress on_bytes);

// "840.0 KB/s", "1.5 MB/s": `bytes` over `elapsed` (at least a millisecond);
// nothing for no bytes.
std::optional<std::string> speed_text(std::uint64_t bytes, std::chrono::duration<double> elapsed);

// How fast bytes arrive over a whole download, however many transfers run
// at once: every transfer's bytes over the time since the download began,
// so four files at 400 KB/s each read as 1.6 MB/s.
class TransferRate {
public:
    using Clock = std::chrono::steady_clock;

    explicit TransferRate(Clock::time_point started = Clock::now()) : started_(started) {}

    void add(std::uint64_t bytes) { bytes_ += bytes; }
    std::uint64_t bytes() const { return bytes_; }
    // Bytes a second at `now`; nothing before the first byte.
    std::optional<std::uint64_t> per_second(Clock::time_point now = Clock::now()) const;
    // The same as a log text ("1.5 MB/s").
    std::optional<std::string> text(Clock::time_point now = Clock::now()) const;

private:
    Clock::time_point started_;
    std::uint64_t bytes_ = 0;
};

// Reports one download as records of `step` whose percent moves from
// `start` to `end` with the bytes done, thinned to about two hundred records
// a download (every chunk would be thousands of records for a large
// archive). A transfer that starts over (the next host) starts the count over.
class TransferReporter {
public:
    struct Span {
        Step step;
        std::string stage;
        std::uint8_t start;
        std::uint8_t end;
        std::string detail;  // for the log
    };

    TransferReporter(state::AppState& app, Span span) : app_(app), span_(std::move(span)) {}

    void update(std::uint64_t done, std::optional<std::uint64_t> total);
    // `update` as a ByteProgress; the reporter must outlive the download.
    ByteProgress callback() {
        return [this](std::uint64_t done, std::optional<std::uint64_t> total) { update(done, total); };
    }

private:
    state::AppState& app_;
    Span span_;
    std::optional<TransferRate> rate_;
    std::uint64_t last_done_ = 0;
    std::uint64_t next_report_ = 0;
};

}  // namespace vellora::services::launcher
