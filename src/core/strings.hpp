#pragma once
// Small text helpers shared by every area.
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// Trims Unicode white space (ASCII white space and the UTF-8 encoded
// White_Space characters such as U+00A0 and U+3000) from both ends.
std::string trim(std::string_view text);
std::string trim_start(std::string_view text);
std::string trim_end(std::string_view text);
bool is_blank(std::string_view text);

std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// Unicode full case folding (ICU), the form in which names of players,
// servers, roles and categories are compared: "Выживание" and "выживание",
// "Straße" and "STRASSE" fold alike. ASCII folds exactly as to_lower_ascii.
// Invalid UTF-8 bytes pass through unchanged.
std::string fold_case(std::string_view text);

bool contains(std::string_view haystack, std::string_view needle);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
std::vector<std::string> split(std::string_view text, char separator);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Lower-case hexadecimal of raw bytes.
std::string hex_lower(std::string_view bytes);

// `Some("text")` / `None`: the debug form of an optional text in log lines.
std::string debug_optional(const std::string* value);

}  // namespace vellora
