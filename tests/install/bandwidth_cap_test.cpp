// The download speed limit: one budget for every file of an install at once,
// following the player's setting as soon as it is saved, and never holding up
// a cancellation.
#include <gtest/gtest.h>

#include <thread>

#include "commands/command.hpp"
#include "commands/settings/settings.hpp"
#include "core/error.hpp"
#include "install_fixture.hpp"

namespace vellora::services::launcher_install {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakeFileHost;
using testing::read_file;

constexpr std::size_t kMiB = 1048576;

class BandwidthCap : public testing::InstallFixture {
protected:
    // `count` files of `size` bytes each, all different, on the host.
    std::vector<ManifestWorkItem> publish(int count, std::size_t size) {
        std::vector<ManifestWorkItem> jobs;
        for (int i = 0; i < count; ++i) {
            std::string content(size, '\0');
            for (std::size_t b = 0; b < size; ++b) content[b] = static_cast<char>((b * 31 + i * 7) % 251);
            const std::string path = "/f/part" + std::to_string(i) + ".bin";
            auto work = job("parts/part" + std::to_string(i) + ".bin", host.add(path, content),
                            FakeFileHost::sha256(content));
            work.size = size;
            jobs.push_back(std::move(work));
            contents.push_back(std::move(content));
        }
        return jobs;
    }

    // Saves the settings with this limit, as the settings screen does.
    void save_limit(std::optional<double> megabytes_per_second) {
        auto settings = models::LauncherSettings::defaults();
        settings.download_speed_limit = megabytes_per_second;
        json args = json::object();
        args["settings"] = json::parse(settings.to_json().dump());
        commands::Call call(*app, "save_settings", "main", args);
        commands::settings::save_settings(call);
    }

    void expect_every_file_right(const std::vector<ManifestWorkItem>& jobs) const {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_TRUE(read_file(jobs[i].target_path) == contents[i]) << jobs[i].relative_path;
        }
    }

    std::uint64_t sent(const std::vector<ManifestWorkItem>& jobs) {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < jobs.size(); ++i) total += host.bytes_sent("/f/part" + std::to_string(i) + ".bin");
        return total;
    }

    std::vector<std::string> contents;
};

// Four transfers at once share the one budget: a cap per connection would
// let the 60 MB through in a quarter of the time.
TEST_F(BandwidthCap, HoldsForAllConcurrentDownloadsTogether) {
    const auto jobs = publish(6, 10 * kMiB);
    save_limit(20);
    ASSERT_EQ(fast.workers, 4u);
    const auto started = Clock::now();
    const auto counters = download_manifest_files(*app, *app->client, jobs, assembly_plan);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(counters.downloaded, jobs.size());
    EXPECT_GE(seconds, 60.0 / 20.0 * 0.9);
    expect_every_file_right(jobs);
}

// Lifting a 2 MB/s limit while 30 MB are on their way (15 s under the limit)
// lets the rest through at once.
TEST_F(BandwidthCap, ASavedChangeReachesTheDownloadsUnderWay) {
    const auto jobs = publish(3, 10 * kMiB);
    save_limit(2);
    const auto started = Clock::now();
    std::jthread lifter([&] {
        while (sent(jobs) < kMiB) std::this_thread::sleep_for(5ms);
        save_limit(std::nullopt);
    });
    download_manifest_files(*app, *app->client, jobs, assembly_plan);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_LT(seconds, 30.0 / 2.0 / 2.0);
    expect_every_file_right(jobs);
}

// Under the lowest limit a transfer waits on the budget most of the time;
// a cancellation ends it from there, not after the chunk is paid for.
TEST_F(BandwidthCap, CancelUnderALowLimitStopsWithinASecond) {
    const auto jobs = publish(2, 4 * kMiB);
    save_limit(0.1);
    std::stop_source stop;
    Clock::time_point requested;
    std::jthread canceller([&] {
        while (sent(jobs) == 0) std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(200ms);
        requested = Clock::now();
        stop.request_stop();
    });
    auto plan = assembly_plan;
    plan.stop = stop.get_token();
    try {
        download_manifest_files(*app, *app->client, jobs, plan);
        FAIL() << "a cancelled download must not succeed";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::cancelled) << e.message();
    }
    canceller.join();
    EXPECT_LT(Clock::now() - requested, 1s);
    for (const auto& work : jobs) EXPECT_FALSE(std::filesystem::exists(work.target_path)) << work.relative_path;
}

}  // namespace
}  // namespace vellora::services::launcher_install
