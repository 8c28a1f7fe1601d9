#include "services/diagnostics/redact.hpp"

#include <algorithm>
#include <regex>

#include "core/strings.hpp"
#include "services/api/account_files.hpp"
#include "services/hwid/hwid.hpp"

namespace vellora::services::diagnostics {
namespace {

constexpr const char* kSecretWords[] = {"token", "password", "passwd", "secret", "email", "e-mail",
                                        "hwid",  "authorization", "totp", "cookie", "session"};

// Patterns run line by line, so that no match can span the whole text.
struct Pattern {
    std::regex regex;
    const char* replacement;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = [] {
        auto flags = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;
        std::string words = "[a-z_-]*(?:token|password|passwd|secret|email|hwid|totp|cookie)[a-z_-]*";
        return std::vector<Pattern>{
            // "accessToken":"...", "password": "..."
            {std::regex("(\"" + words + "\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"", flags), "$1\"[redacted]\""},
            // password=..., access_token=...
            {std::regex("(\\b" + words + "\\s*=\\s*)[^\\s&,;\"]+", flags), "$1[redacted]"},
            // Authorization: Bearer ...
            {std::regex("(\\b(?:bearer|basic)\\s+)[A-Za-z0-9._~+/=-]+", flags), "$1[redacted]"},
            // the game's command line: --accessToken VALUE, --uuid stays
            {std::regex("(--(?:accesstoken|session|password)[\\s=]+)\\S+", flags), "$1[redacted]"},
            {std::regex("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", flags), "[email]"},
            {std::regex("vlr1:[A-Za-z0-9+/=]+", flags), "[sealed]"},
        };
    }();
    return list;
}

// The hardware id: 64 upper-case hexadecimal digits (checksums in the log
// are lower case and stay, support needs them).
const std::regex& hwid_pattern() {
    static const std::regex pattern("\\b[0-9A-F]{64}\\b", std::regex::ECMAScript | std::regex::optimize);
    return pattern;
}

std::string redact_line(std::string line, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) line = replace_all(line, secret, kRedacted);
    for (const auto& p : patterns()) line = std::regex_replace(line, p.regex, p.replacement);
    return std::regex_replace(line, hwid_pattern(), "[hwid]");
}

}  // namespace

bool is_secret_key(std::string_view key) {
    std::string lower = to_lower_ascii(key);
    return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                       [&](const char* word) { return contains(lower, word); });
}

void Redactor::add_secret(std::string value) {
    value = trim(value);
    if (value.size() < 3) return;
    if (std::find(secrets_.begin(), secrets_.end(), value) != secrets_.end()) return;
    secrets_.push_back(std::move(value));
    // Longer values first, so that a secret containing another goes whole.
    std::sort(secrets_.begin(), secrets_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string Redactor::text(std::string_view input) const {
    std::string out;
    out.reserve(input.size());
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? input.size() : end;
        out += redact_line(std::string(input.substr(start, stop - start)), secrets_);
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

ordered_json Redactor::document(const ordered_json& value) const {
    if (value.is_string()) return text(value.get<std::string>());
    if (value.is_array()) {
        ordered_json out = ordered_json::array();
        for (const auto& item : value) out.push_back(document(item));
        return out;
    }
    if (value.is_object()) {
        ordered_json out = ordered_json::object();
        for (const auto& [key, item] : value.items()) {
            out[key] = is_secret_key(key) && !item.is_null() && !item.is_boolean() ? ordered_json(kRedacted)
                                                                                     : document(item);
        }
        return out;
    }
    return value;
}

Redactor Redactor::for_this_computer() {
    Redactor r;
    // A damaged or unreadable file gives up nothing, which is fine here.
    try {
        if (auto session = api::read_stored_session()) {
            r.add_secret(session->access_token);
            if (session->refresh_token) r.add_secret(*session->refresh_token);
        }
    } catch (...) {
    }
    try {
        if (auto credentials = api::read_stored_credentials()) r.add_secret(credentials->password);
    } catch (...) {
    }
    try {
        if (auto profile = api::read_stored_profile(); profile && profile->email) r.add_secret(*profile->email);
    } catch (...) {
    }
    r.add_secret(hwid::current_hwid());
    return r;
}

}  // namespace vellora::services::diagnostics
