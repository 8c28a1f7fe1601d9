#pragma once
#include <cstdint>

namespace vellora::platform {

// Total physical memory of the machine in bytes (0 when unknown).
std::uint64_t total_physical_memory();

}  // namespace vellora::platform
