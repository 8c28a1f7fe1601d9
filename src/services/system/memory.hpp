#pragma once
#include <cstdint>

namespace vellora::services::system {

// Megabytes for the memory slider: a total above 1 GiB is read as bytes,
// anything smaller as kibibytes; never below 2048.
std::uint64_t memory_mb_from_total(std::uint64_t total);

}  // namespace vellora::services::system
