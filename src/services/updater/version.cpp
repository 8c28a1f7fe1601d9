// Version precedence and dates of update answers.
#include <charconv>
#include <ctime>
#include <vector>

#include "core/error.hpp"
#include "core/utc.hpp"
#include "core/strings.hpp"
#include "services/updater/updater.hpp"

namespace vellora::services::updater {
namespace {

// Build metadata is not kept, as it plays no part in precedence.
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // empty: a release
};

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Refuses signs, spaces and empty text through all_digits, and numbers beyond 64 bits through the
// from_chars error code.
bool parse_number(std::string_view s, std::uint64_t& out) {
    if (!all_digits(s)) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// For example, "v1.4.0-rc.1+b7" loses the "v" and "+b7", then splits into the core 1.4.0 and the
// pre-release identifiers "rc" and "1".
SemVer parse_semver(const std::string& raw) {
    std::string_view text = raw;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // Cut before the search for a dash, because metadata may contain one: "1.0.0+a-b" is a
    // release, not a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    std::string_view core = text;
    std::string_view pre;
    // Only the first dash separates; later ones belong to the pre-release identifiers.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre = text.substr(dash + 1);
        if (pre.empty()) fail("`{}` is not a semantic version", raw);
    }
    auto parts = split(core, '.');
    SemVer v;
    if (parts.size() != 3 || !parse_number(parts[0], v.major) || !parse_number(parts[1], v.minor) ||
        !parse_number(parts[2], v.patch)) {
        fail("`{}` is not a semantic version", raw);
    }
    if (!pre.empty()) {
        v.pre = split(pre, '.');
        for (const auto& id : v.pre) {
            if (id.empty()) fail("`{}` is not a semantic version", raw);
        }
    }
    return v;
}

int compare_identifiers(const std::string& a, const std::string& b) {
    bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // Digit strings are compared by length first and then as text, which needs no conversion
        // and cannot overflow: "9" ranks below "10" because it is shorter.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (na != nb) return na ? -1 : 1;  // numeric identifiers rank lower
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

template <typename T>
int three_way(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int compare_versions(const std::string& a, const std::string& b) {
    SemVer x = parse_semver(a), y = parse_semver(b);
    if (int c = three_way(x.major, y.major)) return c;
    if (int c = three_way(x.minor, y.minor)) return c;
    if (int c = three_way(x.patch, y.patch)) return c;
    // A pre-release ranks below its release.
    if (x.pre.empty() || y.pre.empty()) return three_way(x.pre.empty(), y.pre.empty());
    for (std::size_t i = 0; i < x.pre.size() && i < y.pre.size(); ++i) {
        if (int c = compare_identifiers(x.pre[i], y.pre[i])) return c;
    }
    // When all shared identifiers are equal, the longer list ranks higher: 1.0.0-rc comes before
    // 1.0.0-rc.1.
    return three_way(x.pre.size(), y.pre.size());
}

std::optional<std::int64_t> parse_rfc3339(const std::string& raw) {
    std::string text = trim(raw);
    // YYYY-MM-DD[T ]HH:MM:SS[.frac](Z|±HH:MM)
    if (text.size() < 20) return std::nullopt;
    // Reads a field of digits only, so "+1" or " 1" is refused. The fixed positions below stay in
    // range because the text has at least 20 characters.
    auto num = [&](std::size_t pos, std::size_t len, int& out) {
        std::uint64_t v = 0;
        if (!parse_number(std::string_view(text).substr(pos, len), v)) return false;
        out = static_cast<int>(v);
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!num(0, 4, year) || text[4] != '-' || !num(5, 2, month) || text[7] != '-' || !num(8, 2, day) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !num(11, 2, hour) || text[13] != ':' ||
        !num(14, 2, minute) || text[16] != ':' || !num(17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        // A dot needs at least one digit after it. The fraction is skipped and does not affect the
        // result.
        if (pos == start) return std::nullopt;
    }
    // The zone is mandatory, so "2026-01-02T03:04:05.5" is refused here.
    if (pos >= text.size()) return std::nullopt;
    std::int64_t offset = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int oh, om;
        // The length is tested first, so the reads after it stay inside the text.
        if (text.size() != pos + 6 || !num(pos + 1, 2, oh) || text[pos + 3] != ':' || !num(pos + 4, 2, om)) {
            return std::nullopt;
        }
        // The offset is how far local time runs ahead of UTC, so it is subtracted at the end:
        // 03:04:05+02:00 gives 7200 and becomes 01:04:05 UTC.
        offset = (oh * 3600 + om * 60) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Refuses trailing text, such as anything after the "Z".
    if (pos != text.size()) return std::nullopt;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return utc_seconds(tm) - offset;
}

}  // namespace vellora::services::updater
