#pragma once
// Resumed downloads: a retry of a large file asks only for the bytes it does
// not have yet ("Range: bytes=N-") and appends them to the temporary file the
// failed attempt left open, whose SHA-256 state is kept. The answer is taken
// as a continuation only when it is a 206 whose Content-Range is exactly
// "bytes N-(size-1)/size" for the size the manifest gives; a 200 carries the
// whole file and replaces what was there; anything else that speaks about
// ranges (416, a missing, malformed or different Content-Range) starts the
// file over. The finished file is verified against its checksum like any
// other, so a server that lies about ranges costs a refused file, never a
// wrong one in place.
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/http/client.hpp"
#include "services/launcher_install/planning.hpp"

namespace vellora::services::launcher_install {

// Below this, a failed transfer is simply fetched again: the bytes saved do
// not pay for the extra request and the checks, and most assembly files
// (configurations, jars) are far smaller. Archives and resource packs of tens
// of megabytes above it are where a cut connection hurts on a slow link.
inline constexpr std::uint64_t kResumeThreshold = std::uint64_t{4} << 20;

// Whether a retry of this job may continue a partial file: the manifest must
// give its size (the Content-Range is checked against it) and a checksum (the
// only proof that the joined file is right), and the size must reach the
// threshold.
bool resumable(const ManifestWorkItem& job);

// "bytes FIRST-LAST/TOTAL", the form a 206 answer to one range carries.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    bool operator==(const ContentRange&) const = default;
};
// Strict: the unit "bytes" (any case), one space, decimal digits without sign
// or blanks, FIRST <= LAST < TOTAL; nullopt otherwise (also for "*" forms).
std::optional<ContentRange> parse_content_range(std::string_view value);

enum class RangeAnswer {
    continues,   // 206 with the very range asked for: append
    whole_body,  // 200: the server ignored the range; the file begins again with this body
    start_over,  // 416 or a 206 that does not continue the file: ask again from the start
    other,       // any other status: an ordinary failed attempt
};

// How to take the answer to "Range: bytes=<offset>-" for a file of `size` bytes.
RangeAnswer judge_range_answer(const http::Response& head, std::uint64_t offset, std::uint64_t size);

}  // namespace vellora::services::launcher_install
