/*
 * Collects locale names from the environment into one list, most preferred first, as written and
 * with duplicates kept.
 */
#include "platform/system_language.hpp"

#include "platform/environment.hpp"

namespace vellora::platform {

std::vector<std::string> preferred_locales() {
    std::vector<std::string> out;
    if (auto list = get_env("LANGUAGE")) {
        std::size_t start = 0;
        while (start <= list->size()) {
            std::size_t end = list->find(':', start);
            if (end == std::string::npos) end = list->size();
            // Empty entries are dropped: "uk::en:" yields "uk" and "en", and the last pass,
            // starting at size(), adds nothing.
            if (end > start) out.push_back(list->substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = get_env(key); value && !value->empty()) out.push_back(*value);
    }
    return out;
}

}  // namespace vellora::platform
