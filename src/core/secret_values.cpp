/*
 * Keeps a list of distinct values sorted by falling length, which add() maintains and mask()
 * relies on: its search takes the first value that fits, and only that order makes it the longest.
 */
#include "core/secret_values.hpp"

#include <algorithm>

#include "core/strings.hpp"

namespace vellora {

void SecretValues::add(std::string_view value) {
    std::string trimmed = trim(value);
    if (trimmed.size() < 3) return;
    if (std::find(values_.begin(), values_.end(), trimmed) != values_.end()) return;
    // Goes before the first strictly shorter value: with "abcdef" and "abc" held, "abcd" lands
    // between them.
    auto place = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return v.size() < trimmed.size(); });
    values_.insert(place, std::move(trimmed));
}

std::string SecretValues::mask(std::string_view text) const {
    if (values_.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        auto hit = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return rest.starts_with(v); });
        if (hit == values_.end()) {
            out += text[i++];
        } else {
            out += kRedacted;
            i += hit->size();
        }
    }
    return out;
}

}  // namespace vellora
