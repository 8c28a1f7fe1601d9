/*
 * Takes a play link apart and returns the decoded server name, or fails with a message for the
 * first rule broken. The checks run from the outside in: length, scheme, query or fragment,
 * action, single segment, and then the decoded name. Later steps rely on the earlier ones, and on
 * fail not returning.
 */
#include "models/play_link.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"

namespace vellora::models {
namespace {

// Far above any link to a name of kMaxLinkedNameBytes, every byte escaped.
constexpr std::size_t kMaxLinkBytes = 1024;

// Returns -1 for a character that is no hex digit, so 0 stays a valid result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A path segment's own characters besides escapes: unreserved, sub-delims, ":" and "@".
bool plain_segment_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

std::string percent_decoded(std::string_view segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const char c = segment[i];
        if (c == '%') {
            // Both digits must lie inside the segment: for "%4", i + 2 equals the size, so neither
            // is read.
            const int high = i + 2 < segment.size() ? hex_value(segment[i + 1]) : -1;
            const int low = high < 0 ? -1 : hex_value(segment[i + 2]);
            if (low < 0) fail("the link has a broken percent escape");
            // For "%41" this gives 4 * 16 + 1 = 65, the letter A.
            out.push_back(static_cast<char>(high * 16 + low));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else if (plain_segment_char(c)) {
            out.push_back(c);
        } else {
            fail("the link's name has a character that must be escaped");
        }
    }
    return out;
}

}  // namespace

std::string play_link_target(std::string_view link) {
    if (link.size() > kMaxLinkBytes) fail("the link is longer than {} bytes", kMaxLinkBytes);
    const std::string prefix = std::string(kLinkScheme) + "://";
    if (!equals_ignore_ascii_case(link.substr(0, prefix.size()), prefix)) fail("not a {} link", kLinkScheme);
    std::string_view rest = link.substr(prefix.size());
    if (rest.find_first_of("?#") != std::string_view::npos) fail("the link has a query or a fragment");
    // Without a slash the whole rest is compared below, so a bare "play" passes the action check
    // and is caught by the next one.
    const auto slash = rest.find('/');
    if (rest.substr(0, slash) != "play") fail("the link's action is not play");
    if (slash == std::string_view::npos) fail("the link names no server");
    const std::string_view segment = rest.substr(slash + 1);
    // Checked before decoding, so a trailing slash is refused, while "%2F" passes and becomes a
    // slash in the name.
    if (segment.find('/') != std::string_view::npos) fail("the link has more than one path part");
    std::string name = percent_decoded(segment);
    if (name.empty()) fail("the link names no server");
    // Counts decoded bytes, so an escape such as "%41" counts as one.
    if (name.size() > kMaxLinkedNameBytes) fail("the link's name is longer than {} bytes", kMaxLinkedNameBytes);
    if (utf8_lossy(name) != name) fail("the link's name is not UTF-8");
    // Unsigned, because bytes of multi-byte characters would be negative in a signed char and fall
    // below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) fail("the link's name has a control character");
    }
    return name;
}

}  // namespace vellora::models
