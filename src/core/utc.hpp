#pragma once
// Seconds since 1970 of a broken-down UTC time, as timegm counts them (a
// month past December carries into the year, a day or an hour past its
// range into the next), on every system and without the C runtime's zone.
#include <chrono>
#include <cstdint>
#include <ctime>

namespace vellora {

inline std::int64_t utc_seconds(const std::tm& tm) {
    using namespace std::chrono;
    const std::int64_t months = static_cast<std::int64_t>(tm.tm_year) * 12 + tm.tm_mon;
    const std::int64_t years = (months >= 0 ? months : months - 11) / 12;
    const auto month_of_year = static_cast<unsigned>(months - years * 12 + 1);
    const sys_days first = year{static_cast<int>(years + 1900)} / month{month_of_year} / day{1};
    const std::int64_t days = first.time_since_epoch().count() + tm.tm_mday - 1;
    return days * 86400 + static_cast<std::int64_t>(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace vellora
