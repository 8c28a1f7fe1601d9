/*
 * Works on UTF-8 text byte by byte, without a locale. Trimming measures one white-space character
 * at an end and cuts it off until none is left, and the blank test builds on that. The case
 * helpers change ASCII letters only, so multi-byte characters pass through whole. Results are new
 * strings that do not refer to the input.
 */
#include "core/strings.hpp"

#include <optional>

namespace vellora {
namespace {

// Length of a UTF-8 encoded white-space character at the start of `s`, or 0.
std::size_t leading_space_len(std::string_view s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (s.size() >= 2 && c == 0xc2) {
        auto d = static_cast<unsigned char>(s[1]);
        // U+0085 and U+00A0.
        if (d == 0x85 || d == 0xa0) return 2;
    }
    if (s.size() >= 3) {
        auto d = static_cast<unsigned char>(s[1]);
        auto e = static_cast<unsigned char>(s[2]);
        if (c == 0xe1 && d == 0x9a && e == 0x80) return 3;                 // U+1680
        // U+2000 to U+200A, U+2028, U+2029 and U+202F.
        if (c == 0xe2 && d == 0x80 && (e <= 0x8a || e == 0xa8 || e == 0xa9 || e == 0xaf)) return 3;
        if (c == 0xe2 && d == 0x81 && e == 0x9f) return 3;                 // U+205F
        if (c == 0xe3 && d == 0x80 && e == 0x80) return 3;                 // U+3000
    }
    return 0;
}

// Length of a white-space character that ends `s`, or 0.
std::size_t trailing_space_len(std::string_view s) {
    for (std::size_t len : {1u, 2u, 3u}) {
        // The match must fill the whole suffix. For a final U+3000 (E3 80 80) the one-byte and
        // two-byte suffixes start with a continuation byte and give 0, and the three-byte one
        // gives 3.
        if (s.size() >= len && leading_space_len(s.substr(s.size() - len)) == len) return len;
    }
    return 0;
}

}  // namespace

std::string trim_start(std::string_view text) {
    while (auto n = leading_space_len(text)) text.remove_prefix(n);
    return std::string(text);
}

std::string trim_end(std::string_view text) {
    while (auto n = trailing_space_len(text)) text.remove_suffix(n);
    return std::string(text);
}

// The temporary string from trim_start lives until the full expression ends, so the view trim_end
// reads stays valid.
std::string trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // Comparing sizes first spares the two lowered copies when the lengths differ.
    return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving `pos`, and the loop would
    // never end.
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        auto hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search resumes behind the match in the source, so inserted text is not searched
        // again: "aaa" with "aa" to "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto hit = text.find(separator, start);
        if (hit == std::string_view::npos) {
            // The rest is added even when empty, so there is always one part more than separators:
            // "a,,b" gives "a", "", "b", and empty text gives one empty part.
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, hit - start));
        start = hit + 1;
    }
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        unsigned min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            len = 2, min = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3, min = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4, min = 0x10000;
        }
        // Stray continuation bytes and leads such as C0 or F5 left `len` at 0 and fail here, as
        // does a sequence cut off by the end.
        bool ok = len > 0 && i + len <= bytes.size();
        unsigned cp = 0;
        if (ok) {
            // Keeps the lead byte's payload bits; each further byte adds six. C3 A9 gives 3, then
            // 3 * 64 + 0x29 = 0xE9.
            cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
            for (std::size_t k = 1; k < len; ++k) {
                auto d = static_cast<unsigned char>(bytes[i + k]);
                if ((d & 0xc0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (d & 0x3f);
            }
            // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and values
            // past U+10FFFF.
            ok = ok && cp >= min && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            // One mark stands for the whole broken run: E2 82 41 becomes U+FFFD followed by "A".
            out.append(replacement);
            ++i;
            // Skip the continuation bytes of the broken sequence.
            while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xc0) == 0x80) ++i;
        }
    }
    return out;
}

std::string hex_lower(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that a byte from 0x80 up does not become a negative index.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

std::string debug_optional(const std::string* value) {
    if (!value) return "None";
    std::string out = "Some(\"";
    for (char c : *value) {
        // Only quotes and backslashes are escaped; line breaks and other control characters go out
        // as they are.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out += "\")";
    return out;
}

}  // namespace vellora
