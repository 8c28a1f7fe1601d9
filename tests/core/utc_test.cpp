/*
 * Checks utc_seconds against fixed counts of seconds since 1970, including a time before it, days
 * and months past their range, and a count too large for 32 bits.
 */
#include "core/utc.hpp"

#include <gtest/gtest.h>

namespace vellora {
namespace {

// Takes a full year and a month counted from 1, as std::tm counts from 1900 and 0. Nothing is
// normalized: 30 February stays month 1, day 30, for utc_seconds to carry into March.
std::tm broken_down(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

TEST(UtcSeconds, CountsAsTimegmDoesOnEverySystem) {
    struct Case {
        std::tm time;
        std::int64_t seconds;
    } cases[] = {
        {broken_down(1970, 1, 1), 0},
        {broken_down(1969, 12, 31, 23, 59, 59), -1},
        {broken_down(2000, 2, 29, 12), 951825600},      // a leap day
        {broken_down(2026, 1, 2, 3, 4, 5), 1767323045},
        {broken_down(2026, 2, 30), 1772409600},         // 2 March
        {broken_down(2025, 13, 1), 1767225600},         // January 2026
        {broken_down(2038, 1, 19, 3, 14, 8), 2147483648},  // past 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_seconds(c.time), c.seconds) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1 << "-"
                                                  << c.time.tm_mday;
    }
}

}  // namespace
}  // namespace vellora
