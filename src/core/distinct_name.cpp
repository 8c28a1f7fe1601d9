/*
 * Adds a short hash of the original text to a cleaned name when that text holds bytes beyond
 * ASCII, so merged names stay apart.
 */
#include "core/distinct_name.hpp"

#include <algorithm>

#include "core/sha256.hpp"

namespace vellora {

std::string distinct_name(std::string_view safe, std::string_view text) {
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return std::string(safe);
    return std::string(safe) + "-" + sha256_hex(text).substr(0, 6);
}

}  // namespace vellora
