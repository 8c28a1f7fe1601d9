/*
 * Decides whether a launch goes straight to a game server, and to which one. The player's setting
 * is asked first, then the catalogue entry's host and port are taken out and checked as text; no
 * name is looked up and no connection is made. The outcome is either a JoinTarget or a sentence
 * saying why there is none, so a refusal is an ordinary result and not an exception.
 */
#include "services/launcher_runtime/join_target.hpp"

#include <algorithm>
#include <string_view>

#include "services/api/service_client.hpp"

namespace vellora::services::launcher_runtime {

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
// Six full groups with their colons take 30 characters and the longest IPv4 tail 15, which makes
// 45.
constexpr std::size_t kMaxIpv6Length = 45;  // with an embedded IPv4 tail

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Labels of letters, digits and inner hyphens joined by single dots; IPv4
// addresses are of this form too.
bool is_host_name(std::string_view host) {
    // Each pass checks one label and moves past its dot. An empty host, "a..b" and a trailing dot
    // all produce an empty label and are refused.
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        if (label.empty() || label.size() > kMaxLabelLength) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; })) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool is_ipv4_literal(std::string_view text) {
    int octets = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view octet = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // The length and digit checks must come before std::stoi, which throws on text without a
        // number or on one too large for int.
        if (octet.empty() || octet.size() > 3 || !std::all_of(octet.begin(), octet.end(), is_digit)) return false;
        if (std::stoi(std::string(octet)) > 255 || ++octets > 4) return false;
        if (dot == std::string_view::npos) return octets == 4;
        start = dot + 1;
    }
}

// Eight groups of one to four hexadecimal digits, or fewer around one "::";
// the last two groups may be written as an IPv4 address. No zone index.
bool is_ipv6_literal(std::string_view host) {
    if (host.size() > kMaxIpv6Length || host.find(':') == std::string_view::npos) return false;
    const std::size_t gap = host.find("::");
    // Searching from one character past the first gap also catches ":::", where the two matches
    // overlap.
    if (gap != std::string_view::npos && host.find("::", gap + 1) != std::string_view::npos) return false;
    // Counts the groups in one side of the address: 0 for an empty side, -1 for a malformed one.
    // An IPv4 tail counts as two groups, since it fills 32 bits, and is accepted only as the last
    // group of a side that allows it.
    const auto groups_of = [](std::string_view part, bool may_end_in_ipv4) -> int {
        if (part.empty()) return 0;
        int groups = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = part.find(':', start);
            const std::string_view group = part.substr(start, colon == std::string_view::npos ? part.npos : colon - start);
            if (colon == std::string_view::npos && may_end_in_ipv4 && group.find('.') != std::string_view::npos) {
                return is_ipv4_literal(group) ? groups + 2 : -1;
            }
            if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), is_hex)) return -1;
            ++groups;
            if (colon == std::string_view::npos) return groups;
            start = colon + 1;
        }
    };
    if (gap == std::string_view::npos) return groups_of(host, true) == 8;
    const int head = groups_of(host.substr(0, gap), false);
    const int tail = groups_of(host.substr(gap + 2), true);
    // The gap stands for at least one group, so seven written groups are the most allowed. "::1"
    // gives 0 + 1 and passes; "1::2:3:4:5:6:7:8" gives 1 + 7 and is refused.
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    // Leading zeros are accepted: "00080" is 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string JoinTarget::address() const {
    // A checked host name or IPv4 address cannot contain a colon, so a colon marks IPv6. The
    // brackets keep the address's own colons apart from the one before the port.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + port_text();
}

JoinDecision check_join_target(const std::string& host, const std::string& port) {
    if (host.empty()) return std::string("the server address is empty");
    if (host.size() > kMaxHostLength) return "the server address is longer than " + std::to_string(kMaxHostLength);
    if (!is_host_name(host) && !is_ipv6_literal(host)) {
        return std::string("the server address is not a host name or an IP address");
    }
    auto number = parse_port(port);
    if (!number) return std::string("the server port is not a number in 1..65535");
    return JoinTarget{host, *number};
}

JoinDecision join_decision(const models::ServerProfile& profile, const models::LauncherSettings& settings) {
    // The setting is looked up by the profile's name and ends the decision before the entry's
    // address is read.
    if (!settings.joins_on_start(profile.name)) return std::string("joining the server on start is turned off");
    auto params = api::extract_status_params(profile);
    if (!params) return std::string("the catalogue entry names no game server");
    return check_join_target(params->host, params->port);
}

}  // namespace vellora::services::launcher_runtime
