#pragma once
// The Windows API boundary: the core keeps text and paths in UTF-8, Windows
// takes UTF-16. Only on Windows.
#ifdef _WIN32
#include <string>
#include <string_view>

namespace vellora::platform {

// Throws vellora::Error on text that is not valid UTF-8 (or UTF-16).
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for a GetLastError() code.
std::string windows_error_message(unsigned long code);

}  // namespace vellora::platform
#endif
