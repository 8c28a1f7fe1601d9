#pragma once
// Seconds since 1970 of a broken-down UTC time (timegm, which Windows'
// runtime calls _mkgmtime).
#include <cstdint>
#include <ctime>

namespace vellora {

inline std::int64_t utc_seconds(std::tm tm) {
#ifdef _WIN32
    return static_cast<std::int64_t>(::_mkgmtime(&tm));
#else
    return static_cast<std::int64_t>(::timegm(&tm));
#endif
}

}  // namespace vellora
