#include "services/diagnostics/secret_shapes.hpp"

#include <algorithm>
#include <optional>

#include "core/secret_values.hpp"
#include "core/strings.hpp"

namespace vellora::services::diagnostics {
namespace {

constexpr std::string_view kSecretWords[] = {"token", "password", "passwd", "secret", "email", "e-mail",
                                             "hwid",  "authorization", "totp", "cookie", "session"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
// Any byte of a UTF-8 encoded character beyond ASCII.
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A key name: letters, '_' and '-' ("accessToken", "X-Auth-Token", "--session").
bool is_key_char(char c) { return is_alpha(c) || c == '_' || c == '-'; }
// The characters of a bearer or basic credential.
bool is_credential_char(char c) { return is_alnum(c) || std::string_view("._~+/=-").find(c) != std::string_view::npos; }
// An unquoted value after "key=" ends at a space or one of & , ; ".
bool is_bare_value_char(char c) { return !is_space(c) && std::string_view("&,;\"").find(c) == std::string_view::npos; }
bool is_sealed_char(char c) { return is_alnum(c) || c == '+' || c == '/' || c == '='; }
bool is_word_char(char c) { return is_alnum(c) || c == '_'; }
bool is_upper_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }

// E-mail addresses: letters of any script, ASCII digits and a few marks.
bool is_local_char(char c) { return is_alnum(c) || is_non_ascii(c) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool is_domain_char(char c) { return is_alnum(c) || is_non_ascii(c) || c == '-' || c == '.'; }
bool is_label_letter(char c) { return is_alpha(c) || is_non_ascii(c); }

template <typename Pred>
std::size_t skip_while(std::string_view s, std::size_t i, Pred pred) {
    while (i < s.size() && pred(s[i])) ++i;
    return i;
}

std::size_t skip_spaces(std::string_view s, std::size_t i) { return skip_while(s, i, is_space); }

bool ends_with_ignoring_case(std::string_view s, std::size_t end, std::string_view suffix) {
    return end >= suffix.size() && equals_ignore_ascii_case(s.substr(end - suffix.size(), suffix.size()), suffix);
}

// Past the quoted string that opens at `open` (backslash escapes skipped);
// the end of the line when it never closes.
std::size_t quoted_end(std::string_view s, std::size_t open) {
    std::size_t i = open + 1;
    while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
    return std::min(i + 1, s.size());
}

// Copies a line to `out` with chosen spans replaced, left to right.
class Rewriter {
public:
    explicit Rewriter(std::string_view s) : s_(s) {}
    void replace(std::size_t from, std::size_t to, std::string_view with) {
        out_.append(s_, done_, from - done_);
        out_ += with;
        done_ = to;
    }
    std::size_t done() const { return done_; }
    std::string finish() && {
        out_.append(s_, done_);
        return std::move(out_);
    }

private:
    std::string_view s_;
    std::string out_;
    std::size_t done_ = 0;
};

struct Span {
    std::size_t from;
    std::size_t to;
};

// The secret value that follows the key name s[start, end), if any.
std::optional<Span> value_after_key(std::string_view s, std::size_t start, std::size_t end) {
    const std::string key = to_lower_ascii(s.substr(start, end - start));
    const std::size_t n = s.size();
    if (key == "bearer" || key == "basic") {
        if (end >= n || !is_space(s[end])) return std::nullopt;
        std::size_t from = skip_spaces(s, end);
        std::size_t to = skip_while(s, from, is_credential_char);
        return to > from ? std::optional(Span{from, to}) : std::nullopt;
    }
    if (!is_secret_key(key)) return std::nullopt;
    // The game's own line: "(Session ID is token:<token>:<uuid>)".
    if (key == "token" && end < n && s[end] == ':' && ends_with_ignoring_case(s, start, "session id is ")) {
        std::size_t from = end + 1;
        std::size_t to = skip_while(s, from, [](char c) { return c != ':' && c != ')' && !is_space(c); });
        return to > from ? std::optional(Span{from, to}) : std::nullopt;
    }
    // "key": "value" (a value of another JSON type is no secret's shape).
    if (start > 0 && s[start - 1] == '"' && end < n && s[end] == '"') {
        std::size_t colon = skip_spaces(s, end + 1);
        if (colon >= n || s[colon] != ':') return std::nullopt;
        std::size_t from = skip_spaces(s, colon + 1);
        if (from >= n || s[from] != '"') return std::nullopt;
        return Span{from, quoted_end(s, from)};
    }
    // A command-line option: --accessToken value, --session=value.
    if (key.starts_with("--")) {
        std::size_t from = skip_while(s, end, [](char c) { return is_space(c) || c == '='; });
        if (from == end) return std::nullopt;
        std::size_t to = skip_while(s, from, [](char c) { return !is_space(c); });
        return to > from ? std::optional(Span{from, to}) : std::nullopt;
    }
    // key=value, key = "value".
    std::size_t equals = skip_spaces(s, end);
    if (equals >= n || s[equals] != '=') return std::nullopt;
    std::size_t from = skip_spaces(s, equals + 1);
    if (from >= n) return std::nullopt;
    std::size_t to = s[from] == '"' ? quoted_end(s, from) : skip_while(s, from, is_bare_value_char);
    return to > from ? std::optional(Span{from, to}) : std::nullopt;
}

std::string redact_keyed_values(std::string_view s) {
    Rewriter out(s);
    std::size_t i = 0;
    while (i < s.size()) {
        if (!is_key_char(s[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        i = skip_while(s, i, is_key_char);
        if (auto value = value_after_key(s, start, i)) {
            bool quoted = s[value->from] == '"';
            out.replace(value->from, value->to, quoted ? std::string("\"") + kRedacted + "\"" : kRedacted);
            i = value->to;
        }
    }
    return std::move(out).finish();
}

// Before each '@': the longest run of local-part characters; after it, the
// domain up to the end of the last dot-separated label of two or more
// letters (the top-level domain), with something between '@' and that dot.
std::string redact_emails(std::string_view s) {
    Rewriter out(s);
    for (std::size_t at = s.find('@'); at != std::string_view::npos; at = s.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > out.done() && is_local_char(s[begin - 1])) --begin;
        if (begin == at) continue;
        const std::string_view up_to_domain_end = s.substr(0, skip_while(s, at + 1, is_domain_char));
        std::optional<std::size_t> end;
        for (std::size_t dot = up_to_domain_end.find('.', at + 2); dot != std::string_view::npos;
             dot = up_to_domain_end.find('.', dot + 1)) {
            std::size_t letters = 0;
            std::size_t i = dot + 1;
            for (; i < up_to_domain_end.size() && is_label_letter(s[i]); ++i) {
                if (!is_continuation(s[i])) ++letters;
            }
            if (letters >= 2) end = i;
        }
        if (!end) continue;
        out.replace(begin, *end, "[email]");
        at = *end - 1;
    }
    return std::move(out).finish();
}

std::string redact_sealed(std::string_view s) {
    constexpr std::string_view prefix = "vlr1:";
    Rewriter out(s);
    for (std::size_t i = 0; i + prefix.size() <= s.size();) {
        std::size_t to = i + prefix.size();
        if (equals_ignore_ascii_case(s.substr(i, prefix.size()), prefix)) to = skip_while(s, to, is_sealed_char);
        if (to > i + prefix.size()) {
            out.replace(i, to, "[sealed]");
            i = to;
        } else {
            ++i;
        }
    }
    return std::move(out).finish();
}

// A word of exactly 64 upper-case hexadecimal digits (checksums in the log
// are lower case and stay: support needs them).
std::string redact_hwids(std::string_view s) {
    Rewriter out(s);
    for (std::size_t i = 0; i < s.size();) {
        if (!is_word_char(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = skip_while(s, i, is_word_char);
        if (end - i == 64 && std::all_of(s.begin() + i, s.begin() + end, is_upper_hex)) out.replace(i, end, "[hwid]");
        i = end;
    }
    return std::move(out).finish();
}

}  // namespace

bool is_secret_key(std::string_view key) {
    const std::string lower = to_lower_ascii(key);
    return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
                       [&](std::string_view word) { return contains(lower, word); });
}

std::string redact_shapes(std::string_view line) {
    return redact_hwids(redact_sealed(redact_emails(redact_keyed_values(line))));
}

}  // namespace vellora::services::diagnostics
