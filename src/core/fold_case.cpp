// Case folding through ICU, kept apart so that only this file sees ICU.
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>

#include "core/strings.hpp"

namespace vellora {

std::string fold_case(std::string_view text) {
    // ASCII needs no tables; most names the launcher compares are ASCII.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return to_lower_ascii(text);

    // Default (non-Turkic) full folding: the launcher has no locale of the
    // player to go by, and the names come from many languages at once. So
    // "ß", "ẞ" and "SS" all fold to "ss", dotted "İ" folds to "i" followed by
    // U+0307 (not to plain "i"), and dotless "ı" stays "ı": "İ"/"i" and
    // "I"/"ı" are not the same letter here, while "I"/"i" are.
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                           nullptr, status);
    // Folding only fails on memory exhaustion or absurd sizes; comparing the
    // ASCII-lowered text is then the closest safe answer.
    if (U_FAILURE(status)) return to_lower_ascii(text);
    return out;
}

}  // namespace vellora
