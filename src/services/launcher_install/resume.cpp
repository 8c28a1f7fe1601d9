/*
 * Decides whether a cut download may be continued and how the server's reply to the range request
 * is to be taken. The reply is sorted by status first; only a 206 goes on to have its
 * Content-Range parsed and compared with the range asked for. Whatever fails to parse or to match
 * ends in start_over, so bytes are appended only on an exact match. No state is kept between
 * calls.
 */
#include "services/launcher_install/resume.hpp"

#include <charconv>

#include "core/strings.hpp"

namespace vellora::services::launcher_install {
namespace {

// Decimal digits only, no overflow.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    // The digits are already checked, so what can still fail here is the range:
    // 18446744073709551616, one above the largest 64-bit value, sets ec and gives nullopt instead
    // of a wrapped number.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool resumable(const ManifestWorkItem& job) { return !job.sha256.empty() && job.size >= kResumeThreshold; }

std::optional<ContentRange> parse_content_range(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || to_lower_ascii(value.substr(0, unit.size())) != unit) return std::nullopt;
    value.remove_prefix(unit.size());
    auto dash = value.find('-');
    auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    auto first = parse_number(value.substr(0, dash));
    auto last = parse_number(value.substr(dash + 1, slash - dash - 1));
    auto total = parse_number(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

RangeAnswer judge_range_answer(const http::Response& head, std::uint64_t offset, std::uint64_t size) {
    if (head.status == 200) return RangeAnswer::whole_body;
    if (head.status == 416) return RangeAnswer::start_over;
    if (head.status != 206) return RangeAnswer::other;
    // Exactly one Content-Range, and it must name the rest of this very file.
    std::optional<ContentRange> range;
    int seen = 0;
    for (const auto& h : head.headers) {
        if (to_lower_ascii(h.name) != "content-range") continue;
        ++seen;
        range = parse_content_range(h.value);
    }
    if (seen != 1 || !range) return RangeAnswer::start_over;
    // For size 10 and offset 4 only "bytes 4-9/10" passes, and a Content-Length, when given, must
    // be 6. An offset equal to the size never matches, because parse_content_range refuses a first
    // byte beyond the last.
    if (*range != ContentRange{offset, size - 1, size}) return RangeAnswer::start_over;
    if (head.content_length && *head.content_length != size - offset) return RangeAnswer::start_over;
    return RangeAnswer::continues;
}

}  // namespace vellora::services::launcher_install
