/*
 * Turns the chunks of a download into progress records. counting_sink wraps a sink and passes
 * running totals to a callback; TransferReporter can be that callback, and it feeds the growth to
 * a TransferRate, drops calls that come too soon and emits the rest with percent and speed.
 */
#include "services/launcher/transfer_progress.hpp"

#include <algorithm>

#include "core/strings.hpp"

namespace vellora::services::launcher {
namespace {

// Without a size a record every mebibyte still shows the download moving.
constexpr std::uint64_t kUnsizedStep = 1 << 20;
constexpr std::uint64_t kRecordsPerDownload = 200;

}  // namespace

http::Sink counting_sink(http::Sink inner, ByteProgress on_bytes) {
    struct Count {
        std::uint64_t done = 0;
        std::optional<std::uint64_t> total;
    };
    // Shared because both callbacks work on one count: `start` resets it and `data` adds to it.
    auto count = std::make_shared<Count>();
    return {
        .start =
            [count, start = std::move(inner.start)](const http::Response& head) {
                *count = Count{.done = 0, .total = head.content_length};
                // Without an inner `start` the answer is accepted.
                return start ? start(head) : true;
            },
        .data =
            [count, data = std::move(inner.data), on_bytes = std::move(on_bytes)](const char* bytes, std::size_t size) {
                if (data) data(bytes, size);
                count->done += size;
                if (on_bytes) on_bytes(count->done, count->total);
            },
    };
}

std::optional<std::string> speed_text(std::uint64_t bytes, std::chrono::duration<double> elapsed) {
    if (bytes == 0) return std::nullopt;
    const double rate = static_cast<double>(bytes) / std::max(elapsed.count(), 0.001);
    if (rate >= 1048576.0) return fmt::format("{:.1f} MB/s", rate / 1048576.0);
    return fmt::format("{:.1f} KB/s", rate / 1024.0);
}

std::optional<std::uint64_t> TransferRate::per_second(Clock::time_point now) const {
    if (bytes_ == 0) return std::nullopt;
    // The floor of a millisecond avoids dividing by zero when the first bytes arrive at once: 500
    // bytes in no time read as 500000 a second.
    const double seconds = std::max(std::chrono::duration<double>(now - started_).count(), 0.001);
    return static_cast<std::uint64_t>(static_cast<double>(bytes_) / seconds);
}

std::optional<std::string> TransferRate::text(Clock::time_point now) const {
    return speed_text(bytes_, now - started_);
}

void TransferReporter::update(std::uint64_t done, std::optional<std::uint64_t> total) {
    // A total below the previous one means the transfer began again. After 5000, an update of 1000
    // gets a fresh rate and counts as 1000 new bytes, where the subtraction below would otherwise
    // wrap around.
    if (!rate_ || done < last_done_) {
        rate_.emplace();
        last_done_ = 0;
        next_report_ = 0;
    }
    // `done` is cumulative, so only the growth since the last call is added, including for calls
    // that produce no record.
    rate_->add(done - last_done_);
    last_done_ = done;
    const bool sized = total && *total > 0;
    // The final bytes get a record even when the threshold is not reached, so a sized download
    // ends on its full percent.
    const bool last = sized && done >= *total;
    if (done < next_report_ && !last) return;
    // For a size of 104857600 bytes the next record is due 524288 bytes on. The minimum of 1 keeps
    // the step above zero for sizes under 200 bytes.
    next_report_ = done + (sized ? std::max<std::uint64_t>(*total / kRecordsPerDownload, 1) : kUnsizedStep);

    // Grows with `done` when more arrives than was announced, which keeps the percent from passing
    // the span's end.
    const std::uint64_t all = sized ? std::max(*total, done) : 0;
    std::uint8_t percent = span_.start;
    if (sized) {
        // A span that ends below its start gets width 0 and stays at its start. With a span of 20
        // to 80, 500 of 1000 bytes give 20 + 500 * 60 / 1000 = 50.
        const std::uint64_t width = span_.end > span_.start ? span_.end - span_.start : 0;
        percent = static_cast<std::uint8_t>(span_.start + done * width / all);
    }
    auto record = progress(span_.step, span_.stage, percent, span_.detail);
    record.bytes_done = done;
    if (sized) record.bytes_total = all;
    record.speed = rate_->text();
    record.bytes_per_second = rate_->per_second();
    emit_progress(app_, record);
}

}  // namespace vellora::services::launcher
