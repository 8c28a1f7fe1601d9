#include "platform/system_language.hpp"

#include <windows.h>

#include "platform/windows_text.hpp"

namespace vellora::platform {

std::vector<std::string> preferred_locales() {
    ULONG count = 0;
    ULONG size = 0;
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
    std::wstring names(size, L'\0');
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) return {};
    // A list of names, each ended by a null, the list by a second one.
    std::vector<std::string> out;
    for (std::size_t start = 0; start < names.size() && names[start] != L'\0';) {
        std::size_t end = names.find(L'\0', start);
        if (end == std::wstring::npos) end = names.size();
        out.push_back(narrow(names.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

}  // namespace vellora::platform
