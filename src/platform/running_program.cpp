/*
 * Asks the operating system for the running executable's path, and reports a failed query as
 * nullopt.
 */
#include "platform/running_program.hpp"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace vellora::platform {

std::optional<std::filesystem::path> running_program() {
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    DWORD size = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut short and returns the full buffer size, so equality means
    // failure too.
    if (size == 0 || size >= buffer.size()) return std::nullopt;
    buffer.resize(size);
    return std::filesystem::path(buffer);
#else
    std::error_code ec;
    auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return program;
#endif
}

}  // namespace vellora::platform
