#pragma once
// File and folder names made from names the network gives (servers, their
// keys) by a rule that keeps ASCII only.
#include <string>
#include <string_view>

namespace vellora {

// `safe` is `text` made safe for a file name by an ASCII-only rule. Such a
// rule merges names that differ only in their other letters ("Лето" and
// "Зима" both become "_"), so when `text` holds any byte beyond ASCII the
// result is `safe` + "-" + the first six hexadecimal digits of the SHA-256 of
// `text`. ASCII text keeps `safe` unchanged: the name its files have always
// had.
std::string distinct_name(std::string_view safe, std::string_view text);

}  // namespace vellora
