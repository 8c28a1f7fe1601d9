/*
 * Reads and sets environment variables through one pair of functions, built on the UTF-16 calls on
 * Windows and on getenv and setenv elsewhere.
 */
#include "platform/environment.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "core/error.hpp"
#include "platform/windows_text.hpp"
#endif

namespace vellora::platform {

#ifdef _WIN32

std::optional<std::string> get_env(const std::string& name) {
    try {
        std::wstring key = widen(name);
        ::SetLastError(ERROR_SUCCESS);
        // Without a buffer the call returns the length including the terminator: 4 for "abc". The
        // second call returns 3, and the resize cuts the terminator off.
        DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
        if (size == 0) {
            // Zero alone is ambiguous, so the error code, cleared beforehand, tells an unset
            // variable from an empty one.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        std::wstring value(size, L'\0');
        size = ::GetEnvironmentVariableW(key.c_str(), value.data(), size);
        value.resize(size);
        return narrow(value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool set_env_if_absent(const std::string& name, const std::string& value) {
    if (get_env(name)) return true;
    try {
        std::wstring key = widen(name);
        std::wstring text = widen(value);
        // The C runtime keeps its own copy of the environment, which getenv
        // reads: both are set.
        bool ok = ::SetEnvironmentVariableW(key.c_str(), text.c_str()) != 0;
        return ::_wputenv_s(key.c_str(), text.c_str()) == 0 && ok;
    } catch (const Error&) {
        return false;
    }
}

#else

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    // Copied at once, since a later setenv may invalidate the pointer getenv returned.
    return std::string(value);
}

bool set_env_if_absent(const std::string& name, const std::string& value) {
    // With overwrite at 0, setenv keeps an existing value and still reports success.
    return ::setenv(name.c_str(), value.c_str(), 0) == 0;
}

#endif

}  // namespace vellora::platform
