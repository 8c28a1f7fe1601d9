/*
 * Asks the operating system for the amount of installed memory.
 */
#include "platform/memory.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/sysinfo.h>
#endif

namespace vellora::platform {

std::uint64_t total_physical_memory() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // The call fails unless dwLength holds the structure's size beforehand.
    status.dwLength = sizeof(status);
    if (!::GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
#else
    struct sysinfo info{};
    if (::sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes: 4194304 units of 4096 bytes give 17179869184.
    // Widening first keeps the product from overflowing where long has 32 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
#endif
}

}  // namespace vellora::platform
