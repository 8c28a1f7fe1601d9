// Per-thread values are released with the value each thread set, when it
// set another and when it ended: MinGW's thread_local destructors read
// freed memory here, so this runs on Windows above all.
#include "core/per_thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace vellora {
namespace {

std::mutex released_mutex;
std::vector<int> released;

struct Record {
    void operator()(int* value) const {
        std::lock_guard lock(released_mutex);
        released.push_back(*value);
        delete value;
    }
};

TEST(PerThread, EachThreadReleasesWhatItSet) {
    static PerThread<int, Record> values;
    std::vector<int> expected;
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 16; ++i) {
            expected.push_back(i);
            expected.push_back(100 + i);
            threads.emplace_back([i] {
                EXPECT_EQ(values.get(), nullptr);
                values.set(new int(i));
                // Unrelated heap traffic, as a thread's real work has.
                std::vector<std::string> noise(64, std::string(200, 'x'));
                values.set(new int(100 + i));
                EXPECT_EQ(*values.get(), 100 + i);
            });
        }
    }
    std::lock_guard lock(released_mutex);
    std::sort(released.begin(), released.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(released, expected);
}

}  // namespace
}  // namespace vellora
