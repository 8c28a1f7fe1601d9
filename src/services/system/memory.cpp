/*
 * Scales by shifting: 8589934592 and 8388608 both give 8192, while 1048576 gives 1024 and is
 * raised to 2048.
 */
#include "services/system/memory.hpp"

#include <algorithm>

namespace vellora::services::system {

std::uint64_t memory_mb_from_total(std::uint64_t total) {
    std::uint64_t mb = total > 1073741824ULL ? total >> 20 : total >> 10;
    return std::max<std::uint64_t>(mb, 2048);
}

}  // namespace vellora::services::system
