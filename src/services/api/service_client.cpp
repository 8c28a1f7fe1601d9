/*
 * Fetches JSON over HTTP and interprets what comes back: error texts, two-factor demands,
 * counters, server addresses and tokens. fetch_value streams a body, repairs its text, parses it
 * and only then judges the status. The other functions work on values already parsed and keep no
 * state of their own. Counters and ports share one strict digit parser, and masking and
 * remembering tokens share one recursive walk, so both agree on what counts as a token.
 */
#include "services/api/service_client.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"
#include "storage/log_secrets.hpp"

namespace vellora::services::api {
namespace {

// Decimal digits with an optional single leading "+", as unsigned integer
// parsers accept them; nullopt when the text is anything else or exceeds max.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    // Only one sign is removed: "+5" gives 5, while "++5" fails at the second plus in the digit
    // loop. A lone "+" is empty afterwards and is rejected.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The check against max after each digit keeps value at or below max before the next
        // multiplication, so the 64-bit sum cannot wrap for the limits used here. With max 65535,
        // "65536" reaches 6553, then 65536, and is refused.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Leading zeros are allowed, so the length alone says nothing.
        if (value > max) return std::nullopt;
    }
    return value;
}

std::optional<std::string> parse_port(std::string_view text) {
    auto value = parse_unsigned(text, 65535);
    if (!value) return std::nullopt;
    // Printing the number again normalises the text: "+025570" becomes "25570".
    return std::to_string(*value);
}

// The comparison is exact and case-sensitive. A new token spelling has to be added here to be both
// masked in copies and registered as a log secret.
bool is_token_key(const std::string& key) {
    return key == "accessToken" || key == "access_token" || key == "refreshToken" || key == "refresh_token";
}

// Calls `fn` with every value under a token key, at any depth.
template <typename Json, typename Fn>
void for_each_token(Json& value, const Fn& fn) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (is_token_key(it.key())) {
                // The value is handed over whatever its type and is not searched further, so an
                // object under a token key is masked as a whole. Json may be const or mutable,
                // which lets one walk serve both the reading and the replacing caller.
                fn(it.value());
            } else {
                for_each_token(it.value(), fn);
            }
        }
    } else if (value.is_array()) {
        for (auto& element : value) for_each_token(element, fn);
    }
}

// The body as an error message shows it: the message reaches the UI and the
// log, so a long body is cut (on a character boundary) and its size given.
std::string body_for_message(const std::string& body) {
    constexpr std::size_t kShown = 4096;
    if (body.size() <= kShown) return body;
    // body[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut moves back, so a three-byte character at offsets 4095 to 4097 is dropped entirely and
    // 4095 bytes are shown.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xc0) == 0x80) --cut;
    return fmt::format("{}… ({} bytes)", body.substr(0, cut), body.size());
}

}  // namespace

json fetch_value(const http::Client& client, const std::string& url) {
    log_debugf("[launcher.api] get start url={}", url);
    // Streaming tells a failure before the answer's head (the request failed)
    // from one while its body arrives (the body could not be read).
    std::string bytes;
    // Set by the start callback, whose assignment also serves as its return value of true. The
    // catch below reads it to choose between the two error messages.
    bool head_seen = false;
    http::Sink sink{
        .start = [&](const http::Response&) { return head_seen = true; },
        .data = [&](const char* data, std::size_t size) { bytes.append(data, size); },
    };
    http::Response response;
    try {
        response = client.stream(http::Request::get(url).accept_json(), sink);
    } catch (const std::exception& e) {
        if (head_seen) throw Error("read response body failed", e);
        throw Error(fmt::format("request failed for {}", url), e);
    }
    // The repair runs on the complete body, not on each chunk, because a multi-byte character may
    // be split between two data callbacks.
    std::string body = utf8_lossy(bytes);
    if (is_blank(body) && contains(url, "assemblies-manifest")) {
        log_debugf("[launcher.api] get response status={} body=<empty>", response.status_text());
        return json::array();
    }
    json value = with_context(fmt::format("json parse failed for {} body={}", url, body_for_message(body)),
                              [&] { return parse_json(body); });
    log_debugf("[launcher.api] get response status={} body={}", response.status_text(), to_compact(value));
    // The status is checked after parsing, so an error answer that is not JSON is reported as a
    // parse failure with its body, not as a status failure.
    if (!response.success()) fail(ErrorKind::http_status, "request failed with status {}", response.status_text());
    return value;
}

// The first match wins, in this order: detail.message, detail as a string, message, error, then
// the first string found under errors. For {"errors": {"b": ["x"], "a": [1, "y"]}} the result is
// "y": key "a" comes first and its number is skipped.
std::string extract_api_error_message(const json& body, const std::string& fallback) {
    if (!body.is_object()) return fallback;
    if (const json* detail = member(body, "detail")) {
        if (const std::string* message = string_member(*detail, "message")) return *message;
        if (detail->is_string()) return detail->get<std::string>();
    }
    if (const std::string* message = string_member(body, "message")) return *message;
    if (const std::string* error = string_member(body, "error")) return *error;
    if (const json* errors = member(body, "errors"); errors && errors->is_object()) {
        // `json` keeps keys sorted, so this visits them in ascending order.
        for (const auto& [key, entry] : errors->items()) {
            if (entry.is_string()) return entry.get<std::string>();
            if (entry.is_array()) {
                for (const auto& element : entry) {
                    if (element.is_string()) return element.get<std::string>();
                }
            }
        }
    }
    return fallback;
}

bool body_contains_totp_requirement(const json& body) {
    if (const json* detail = member(body, "detail")) {
        if (const std::string* code = string_member(*detail, "code"); code && equals_ignore_ascii_case(*code, "totp_required")) {
            return true;
        }
    }
    // The words searched for are ASCII, and no non-ASCII character lowers to
    // one of their letters, so ASCII lowering finds exactly what full Unicode
    // lowering would.
    std::string text = to_lower_ascii(to_compact(body));
    for (const char* word : {"totp", "2fa", "two-factor", "authenticator"}) {
        if (contains(text, word)) return true;
    }
    return false;
}

std::optional<std::uint32_t> normalize_u32(const json* value) {
    constexpr std::uint64_t max = 4294967295ULL;
    if (!value) return std::nullopt;
    // The unsigned case must come first: is_number_integer is also true for unsigned values, and
    // one above the signed 64-bit range would not survive the conversion to int64_t.
    // Floating-point numbers match none of the branches and give nullopt.
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        if (v > max) return std::nullopt;
        return static_cast<std::uint32_t>(v);
    }
    if (value->is_number_integer()) {
        auto v = value->get<std::int64_t>();
        if (v < 0 || static_cast<std::uint64_t>(v) > max) return std::nullopt;
        return static_cast<std::uint32_t>(v);
    }
    if (value->is_string()) {
        auto parsed = parse_unsigned(trim(value->get<std::string>()), max);
        if (!parsed) return std::nullopt;
        return static_cast<std::uint32_t>(*parsed);
    }
    return std::nullopt;
}

std::optional<StatusParams> extract_status_params(const models::ServerProfile& profile) {
    if (!profile.online_host || is_blank(*profile.online_host)) return std::nullopt;
    std::string host = trim(*profile.online_host);
    std::string port = profile.online_port ? trim(*profile.online_port) : std::string();

    // Brackets enclose an IPv6 literal. "[::1]:25570" without a separate port gives host "::1" and
    // port "25570"; a port given by the entry takes precedence over the one after the bracket.
    // Without a closing bracket the host stays as written.
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close != std::string::npos) {
            std::string rest = host.substr(close + 1);
            std::string inner = host.substr(1, close - 1);
            if (port.empty() && rest.starts_with(':')) {
                if (auto parsed = parse_port(trim(rest.substr(1)))) port = *parsed;
            }
            host = std::move(inner);
        }
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        auto colon = host.find(':');
        std::string left = trim(host.substr(0, colon));
        std::string right = trim(host.substr(colon + 1));
        auto parsed = parse_port(right);
        // The split happens only if the right side is a valid port and does not contradict the
        // entry's own port. "mc:25570" with no port, or with port "25570", becomes "mc" and
        // "25570"; with port "25580" the host text is left unsplit.
        if (!left.empty() && parsed && (port.empty() || port == right)) {
            host = std::move(left);
            port = *parsed;
        }
    }
    if (port.empty()) port = "25565";
    return StatusParams{std::move(host), std::move(port)};
}

json mask_tokens(const json& body) {
    json copy = body;
    for_each_token(copy, [](json& token) { token = kTokenMask; });
    return copy;
}

void remember_tokens(const json& body) {
    for_each_token(body, [](const json& token) {
        // get_ref throws on a value of another type, so the string test has to precede it; null or
        // numeric tokens are passed over.
        if (token.is_string()) add_log_secret(token.get_ref<const std::string&>());
    });
}

}  // namespace vellora::services::api
