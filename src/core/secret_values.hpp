#pragma once
// Exact values that must never be shown (tokens, passwords): `mask` replaces
// each of them, wherever it appears in a text, with "[redacted]".
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

inline constexpr const char* kRedacted = "[redacted]";

class SecretValues {
public:
    // The value is trimmed first; shorter than 3 bytes it is too common to
    // tell apart and is left out.
    void add(std::string_view value);
    bool empty() const { return values_.empty(); }

    // One pass from left to right: at each place the longest value that
    // starts there goes whole, and nothing inside a mask is matched again.
    std::string mask(std::string_view text) const;

private:
    std::vector<std::string> values_;  // longest first
};

}  // namespace vellora
