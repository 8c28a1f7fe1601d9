#include "platform/memory.hpp"

#include <sys/sysinfo.h>

namespace vellora::platform {

std::uint64_t total_physical_memory() {
    struct sysinfo info{};
    if (::sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace vellora::platform
