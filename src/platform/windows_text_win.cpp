/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable messages.
 * Both conversions call the API twice, once to measure and once to fill, and throw on malformed
 * input instead of substituting characters. The message lookup uses the narrowing itself but drops
 * its errors, falling back to the bare number.
 */
#include "platform/windows_text.hpp"

#include <windows.h>

#include <system_error>

#include "core/error.hpp"

namespace vellora::platform {

std::wstring widen(std::string_view utf8) {
    // The API rejects a zero length, so without this exit an empty string would be reported as
    // invalid UTF-8.
    if (utf8.empty()) return {};
    int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                     nullptr, 0);
    if (size <= 0) throw Error("text is not valid UTF-8");
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                          size);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                                     nullptr, 0, nullptr, nullptr);
    if (size <= 0) throw Error("text is not valid UTF-16");
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()), out.data(),
                          size, nullptr, nullptr);
    return out;
}

std::string windows_error_message(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::string message;
    if (length > 0 && buffer) {
        // A conversion error is dropped here so that the buffer, which the system allocated, still
        // reaches LocalFree.
        try {
            message = narrow(std::wstring_view(buffer, length));
        } catch (const Error&) {
        }
    }
    if (buffer) ::LocalFree(buffer);
    // System messages usually end in a full stop and line break: "Access is denied.\r\n" becomes
    // "Access is denied", which fits inside a longer error text.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "Windows error " + std::to_string(code);
    return message;
}

}  // namespace vellora::platform
