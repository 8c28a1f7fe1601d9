#pragma once
// The languages the player set for their system, most preferred first, as
// the system writes them ("uk_UA.UTF-8", "en-US"). Linux: LANGUAGE's list,
// then LC_ALL, LC_MESSAGES and LANG (system_language_posix.cpp). Windows: the
// user's preferred UI languages (system_language_win.cpp).
#include <string>
#include <vector>

namespace vellora::platform {

std::vector<std::string> preferred_locales();

}  // namespace vellora::platform
