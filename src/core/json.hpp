#pragma once
// JSON aliases. `json` keeps object keys in ascending byte order (the order
// logged bodies and error extraction rely on); `ordered_json` keeps insertion
// order and is what records are written with.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace vellora {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 inside strings is replaced, never thrown on.
std::string to_compact(const json& value);
std::string to_compact(const ordered_json& value);
// Two-space indented text without a trailing newline.
std::string to_pretty(const ordered_json& value);

// Deepest nesting of arrays and objects accepted from any text. Dumping,
// copying, comparing and merging a value recurse once per level, so a limit
// at parse keeps every later walk of an untrusted value shallow.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The one way text becomes JSON. Throws vellora::Error with the parser's
// message on failure, and "JSON nested too deeply" past kMaxJsonDepth.
json parse_json(std::string_view text);
ordered_json parse_ordered_json(std::string_view text);

// The same value with its keys kept in the order `value` holds them.
ordered_json to_ordered(const json& value);

// Member of an object when present, else nullptr (never throws).
const json* member(const json& object, const char* key);
// String member when present and a string, else nullptr.
const std::string* string_member(const json& object, const char* key);

}  // namespace vellora
