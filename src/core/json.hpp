#pragma once
// JSON aliases. `json` keeps object keys in ascending byte order (the order
// logged bodies and error extraction rely on); `ordered_json` keeps insertion
// order and is what records are written with.
#include <nlohmann/json.hpp>
#include <string>

namespace vellora {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact text; invalid UTF-8 inside strings is replaced, never thrown on.
std::string to_compact(const json& value);
std::string to_compact(const ordered_json& value);
// Two-space indented text without a trailing newline.
std::string to_pretty(const ordered_json& value);

// Parses text; throws vellora::Error with the parser's message on failure.
json parse_json(const std::string& text);

// Member of an object when present, else nullptr (never throws).
const json* member(const json& object, const char* key);
// String member when present and a string, else nullptr.
const std::string* string_member(const json& object, const char* key);

}  // namespace vellora
