/*
 * Checks the download phase of an install, from its small helpers up to whole runs against a fake
 * file host. download_manifest_files takes a list of jobs and a plan, reuses files whose checksum
 * already matches, fetches the rest on several workers and sends progress records to the shell,
 * which the tests read back through records() and details(). A job gets up to three attempts, and
 * its target is replaced only once the content has been verified. The first job to fail for good,
 * or a stop from outside, ends the whole phase with an Error.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/launcher_install/download.hpp"
#include "services/launcher_install/verified_file.hpp"

namespace vellora::services::launcher_install {
namespace {

using namespace std::chrono_literals;
using testing::FakeFileHost;
using testing::read_file;

// Units are steps of 1024: 1536 bytes in a second are 1.5 KB/s. No bytes give no text. A zero
// duration is not divided by: 1024 bytes then read as 1000.0 KB/s, as if they had taken a
// millisecond.
TEST(TransferSpeed, FormatsKilobytesAndMegabytes) {
    struct Case {
        std::uint64_t bytes;
        double seconds;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {1048576, 1.0, "1.0 MB/s"}, {1536, 1.0, "1.5 KB/s"}, {0, 1.0, std::nullopt},
        {1024, 0.0, "1000.0 KB/s"}, {10 * 1048576, 4.0, "2.5 MB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher::speed_text(c.bytes, std::chrono::duration<double>(c.seconds)), c.text) << c.bytes;
    }
}

// The share done is laid over the range from start to end: 1 of 31 between 18 and 80 is 18 + 62 /
// 31 = 20. A total of zero stays at the start, more completed than the total stops at the end (5
// of 3 gives 80), and a range that runs backwards still finishes on its end value.
TEST(ProgressPercent, SpansThePhase) {
    struct Case {
        std::uint64_t completed, total;
        std::uint8_t start, end, percent;
    };
    const std::vector<Case> cases = {
        {1, 31, 18, 80, 20}, {31, 31, 18, 80, 80}, {0, 0, 18, 80, 18}, {5, 3, 18, 80, 80},
        {1, 2, 84, 90, 87},  {3, 3, 92, 96, 96},   {1, 1, 90, 84, 84},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_progress_percent(c.completed, c.total, c.start, c.end), c.percent)
            << c.completed << "/" << c.total;
    }
}

TEST(TemporaryName, IsUniquePerPathAndPerWriterAndPrivate) {
    testing::TempDir dir;
    ManifestWorkItem a{.relative_path = "cfg/a.json", .target_path = dir / "cfg/a.json"};
    ManifestWorkItem b{.relative_path = "cfg/a.toml", .target_path = dir / "cfg/a.toml"};
    ManifestWorkItem c{.relative_path = "cfg/a", .target_path = dir / "cfg/a"};
    // The three paths differ only in their extension, so a prefix built from the stem alone would
    // make them collide and the set would shrink.
    std::set<std::filesystem::path> prefixes{temporary_download_prefix(a), temporary_download_prefix(b),
                                             temporary_download_prefix(c)};
    EXPECT_EQ(prefixes.size(), 3u);

    // Two writers of one job (two installs, or a leftover of a killed one)
    // never share a file; each is created new, for its owner only.
    dir.write("cfg/a.json", "old");
    VerifiedFileWriter one(a.target_path, temporary_download_prefix(a));
    VerifiedFileWriter two(a.target_path, temporary_download_prefix(a));
    one.open();
    two.open();
    EXPECT_NE(one.temporary(), two.temporary());
    for (const auto* w : {&one, &two}) {
        const auto name = w->temporary().filename().string();
        EXPECT_EQ(w->temporary().parent_path(), dir / "cfg");
        // The part between this prefix and .download tells the writers apart;
        // remove_leftover_downloads relies on the same pattern to find what a killed install left.
        EXPECT_TRUE(name.starts_with(temporary_download_prefix(a).filename().string() + ".")) << name;
        EXPECT_TRUE(name.ends_with(".download")) << name;
#ifndef _WIN32  // POSIX modes; on Windows the profile's access list applies
        EXPECT_EQ(std::filesystem::status(w->temporary()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    }
    one.write("one");
    two.write("two");
    // The second writer is still open while the first commits. Neither disturbs the other, and the
    // later commit wins.
    one.commit("cfg/a.json", FakeFileHost::sha256("one"));
    EXPECT_EQ(read_file(a.target_path), "one");
    two.commit("cfg/a.json", FakeFileHost::sha256("two"));
    EXPECT_EQ(read_file(a.target_path), "two");
    EXPECT_FALSE(std::filesystem::exists(one.temporary()));
    EXPECT_FALSE(std::filesystem::exists(two.temporary()));
}

using DownloadPhase = testing::InstallFixture;

TEST_F(DownloadPhase, FetchesThenReusesVerifiedFiles) {
    std::string content(200000, 'x');
    auto url = host.add("/f/a.jar", content);
    auto plain_url = host.add("/f/plain.txt", "no checksum");
    std::vector<ManifestWorkItem> jobs{job("mods/a.jar", url, FakeFileHost::sha256(content)),
                                       job("plain.txt", plain_url, "")};
    auto first = download_manifest_files(*app, *app->client, jobs, assembly_plan);
    EXPECT_EQ(first.downloaded, 2u);
    EXPECT_EQ(first.reused, 0u);
    EXPECT_EQ(read_file(games / "mods/a.jar"), content);

    // Forgets the records of the first run, so that the details below come from the second alone.
    shell->clear();
    auto second = download_manifest_files(*app, *app->client, {jobs[0]}, assembly_plan);
    EXPECT_EQ(second.downloaded, 0u);
    EXPECT_EQ(second.reused, 1u);
    EXPECT_EQ(host.count("/f/a.jar"), 1u);
    // A reused file is reported as checked ("Проверено"), not as downloaded ("Скачано"), and still
    // moves the progress to 80, the end of this phase.
    EXPECT_EQ(details(), (std::vector<std::string>{"Проверено 1/1: mods/a.jar"}));
    EXPECT_EQ(records().back().percent, 80);

    // Without a checksum a file is always fetched again.
    download_manifest_files(*app, *app->client, {jobs[1]}, assembly_plan);
    EXPECT_EQ(host.count("/f/plain.txt"), 2u);
}

// Byte counts appear only if the manifest gives the size of every job. A single unknown size drops
// them from all records of the phase, because the total could not be trusted.
TEST_F(DownloadPhase, RecordsCountTheBytesWhenEverySizeIsKnown) {
    struct Case {
        const char* name;  // also the folder of its files
        std::vector<std::uint64_t> sizes;  // 0: the manifest gives no size
        bool with_bytes;
    };
    const std::vector<Case> cases = {
        {"sized", {1000, 2000, 3000}, true},
        {"one-size-missing", {1000, 0, 3000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell->clear();
        std::vector<ManifestWorkItem> jobs;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // The bodies are 1000, 2000 and 3000 bytes long and so match the sizes of the first
            // case. In the second case the middle file has 2000 bytes but its job states no size.
            std::string content(1000 * (i + 1), static_cast<char>('a' + i));
            std::string relative = std::string(c.name) + "/" + std::to_string(i) + ".bin";
            auto item = job(relative, host.add("/" + relative, content), FakeFileHost::sha256(content));
            item.size = c.sizes[i];
            total += item.size;
            jobs.push_back(item);
        }
        download_manifest_files(*app, *app->client, jobs, assembly_plan);
        auto list = records();
        // A file that arrives at the first attempt sends one record, so there are as many records
        // as jobs.
        ASSERT_EQ(list.size(), jobs.size());
        std::uint64_t previous = 0;
        for (const auto& r : list) {
            if (!c.with_bytes) {
                EXPECT_FALSE(r.bytes_done || r.bytes_total);
                EXPECT_FALSE(r.to_json().contains("bytesDone")) << "records read exactly as before";
                continue;
            }
            ASSERT_TRUE(r.bytes_done && r.bytes_total);
            // Strictly rising, in whatever order the workers finish; the last record has to reach
            // the full 6000 bytes.
            EXPECT_GT(*r.bytes_done, previous);
            EXPECT_GE(*r.bytes_total, *r.bytes_done);
            previous = *r.bytes_done;
        }
        if (c.with_bytes) {
            EXPECT_EQ(*list.back().bytes_done, total);
            EXPECT_EQ(*list.back().bytes_total, total);
        }
    }
}

TEST_F(DownloadPhase, ReplacesAFileWithTheWrongChecksum) {
    auto url = host.add("/f/a.jar", "new content");
    games.write("mods/a.jar", "old content");
    download_manifest_files(*app, *app->client, {job("mods/a.jar", url, FakeFileHost::sha256("new content"))},
                            game_plan);
    EXPECT_EQ(read_file(games / "mods/a.jar"), "new content");
}

// Each fault is limited to one or two requests, so the third attempt at the latest succeeds. A
// higher count would use up all three attempts and turn the recovery into a failure.
TEST_F(DownloadPhase, RecoversFromTransientFailures) {
    struct Case {
        const char* name;
        std::function<void(FakeFileHost&, const std::string&)> misbehave;
    };
    const std::vector<Case> cases = {
        {"error statuses", [](FakeFileHost& h, const std::string& p) { h.fail(p, 2, 503); }},
        {"closed connection", [](FakeFileHost& h, const std::string& p) { h.close_midway(p, 2); }},
        {"wrong content", [](FakeFileHost& h, const std::string& p) { h.corrupt(p, "garbage", 2); }},
        {"stalled transfer", [](FakeFileHost& h, const std::string& p) { h.stall(p, 1); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has its own path, target and content, so a file fetched by an earlier case
        // cannot be reused and hide the fault.
        std::string path = "/f/" + std::to_string(++n) + ".jar";
        std::string content(100000, static_cast<char>('a' + n));
        auto url = host.add(path, content);
        c.misbehave(host, path);
        shell->clear();
        auto counters = download_manifest_files(
            *app, *app->client, {job("mods/" + std::to_string(n) + ".jar", url, FakeFileHost::sha256(content))},
            assembly_plan);
        EXPECT_EQ(counters.downloaded, 1u);
        EXPECT_EQ(read_file(games / ("mods/" + std::to_string(n) + ".jar")), content);
        auto d = details();
        EXPECT_EQ(d.back(), "Скачано 1/1: mods/" + std::to_string(n) + ".jar");
        // The first record announces attempt 2 of 3. Retrying is not progress, so it still carries
        // 18, the start of the phase.
        EXPECT_EQ(d.front(), "Переподключение... попытка 2/3: mods/" + std::to_string(n) + ".jar");
        EXPECT_EQ(records().front().percent, 18);
    }
}

TEST_F(DownloadPhase, WrongContentFailsAfterThreeAttemptsAndKeepsTheOldFile) {
    auto url = host.add("/f/a.jar", "the real content");
    // Given no count, the wrong content is served for every request, and all three attempts fail
    // on the checksum.
    host.corrupt("/f/a.jar", "something else");
    games.write("mods/a.jar", "old");
    try {
        download_manifest_files(*app, *app->client,
                                {job("mods/a.jar", url, FakeFileHost::sha256("the real content"))}, assembly_plan);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "finalize failed path=mods/a.jar url=" + url + " reason=sha256 mismatch for mods/a.jar");
    }
    EXPECT_EQ(host.count("/f/a.jar"), 3u);
    // There are two notices for three attempts, since the first attempt is not announced.
    EXPECT_EQ(details(), (std::vector<std::string>{"Переподключение... попытка 2/3: mods/a.jar",
                                                   "Переподключение... попытка 3/3: mods/a.jar"}));
    EXPECT_EQ(read_file(games / "mods/a.jar"), "old");
    // Any other name here would be a temporary file that a failed attempt did not remove.
    for (const auto& entry : std::filesystem::directory_iterator(games / "mods")) {
        EXPECT_EQ(entry.path().filename(), "a.jar") << "leftover " << entry.path();
    }
}

TEST_F(DownloadPhase, MissingFileNamesTheStatus) {
    std::string url = host.url("/f/missing.jar");
    try {
        download_manifest_files(*app, *app->client, {job("mods/m.jar", url, "")}, assembly_plan);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "http status 404 Not Found while downloading path=mods/m.jar url=" + url);
    }
}

TEST_F(DownloadPhase, TheFirstFailureStopsTheOtherJobs) {
    // Stalled transfers that only a cancellation can end (the stall limit is
    // the client's 30 s, far longer than the test runs).
    auto slow_timings = fast;
    slow_timings.stall_timeout = std::chrono::seconds(0);
    std::vector<ManifestWorkItem> jobs;
    for (int i = 0; i < 3; ++i) {
        std::string path = "/f/stalled" + std::to_string(i) + ".jar";
        auto url = host.add(path, std::string(100000, 's'));
        // Only the first request stalls. A retry would go through, and would show below as a
        // second request and a finished file.
        host.stall(path, 1);
        jobs.push_back(job("mods/stalled" + std::to_string(i) + ".jar", url, ""));
    }
    // The only job that fails by itself. It needs a worker of its own while the three stalled
    // transfers hold theirs, so the plan must allow at least four.
    jobs.push_back(job("mods/missing.jar", host.url("/f/missing.jar"), ""));
    EXPECT_THROW(download_manifest_files(*app, *app->client, jobs,
                                         {.phase = InstallPhase::assembly_files, .timings = slow_timings}),
                 Error);
    for (int i = 0; i < 3; ++i) {
        std::string path = "/f/stalled" + std::to_string(i) + ".jar";
        EXPECT_EQ(host.count(path), 1u) << "a cancelled job must not retry";
        EXPECT_FALSE(std::filesystem::exists(games / ("mods/stalled" + std::to_string(i) + ".jar")));
    }
}

TEST_F(DownloadPhase, AnOutsideStopEndsThePhase) {
    auto url = host.add("/f/big.jar", std::string(100000, 'b'));
    host.stall("/f/big.jar", 1);
    auto timings = fast;
    timings.stall_timeout = std::chrono::seconds(0);
    std::stop_source stop;
    // Waits until the request has reached the host, so that the stop hits a transfer under way and
    // not a phase that has yet to start. Declared after the stop source, the thread is joined
    // before the source is destroyed.
    std::jthread stopper([&] {
        while (host.count("/f/big.jar") == 0) std::this_thread::sleep_for(5ms);
        stop.request_stop();
    });
    EXPECT_THROW(download_manifest_files(
                     *app, *app->client, {job("big.jar", url, "")},
                     {.phase = InstallPhase::assembly_files, .timings = timings, .stop = stop.get_token()}),
                 Error);
    EXPECT_FALSE(std::filesystem::exists(games / "big.jar"));
}

// An empty list is no error and sends no record, not even one for the end of the phase.
TEST_F(DownloadPhase, ZeroJobsDoNothing) {
    auto counters = download_manifest_files(*app, *app->client, {}, assembly_plan);
    EXPECT_EQ(counters.downloaded + counters.reused, 0u);
    EXPECT_TRUE(records().empty());
}

TEST_F(DownloadPhase, ManyJobsOnFewWorkersAllLand) {
    std::vector<ManifestWorkItem> jobs;
    for (int i = 0; i < 40; ++i) {
        std::string content = "file " + std::to_string(i) + std::string(i * 100, 'z');
        // Same folder, same stem, different extensions: distinct temporary files.
        std::string rel = "cfg/a" + std::to_string(i % 10) + (i < 20 ? ".json" : ".toml");
        // Numbers 10 to 19 and 30 to 39 get names of their own, because i % 10 would repeat the
        // targets of 0 to 9 and 20 to 29. What remains are ten pairs such as cfg/a0.json and
        // cfg/a0.toml.
        if (i >= 10 && i < 20) rel = "cfg/b" + std::to_string(i) + ".json";
        if (i >= 30) rel = "cfg/c" + std::to_string(i) + ".toml";
        jobs.push_back(job(rel, host.add("/m/" + std::to_string(i), content), FakeFileHost::sha256(content)));
    }
    auto counters = download_manifest_files(*app, *app->client, jobs, game_plan);
    EXPECT_EQ(counters.downloaded, 40u);
    auto r = records();
    ASSERT_EQ(r.size(), 40u);
    // The last record is the one for 40 of 40 even with several workers, and 90 is where the phase
    // of game_plan ends.
    EXPECT_EQ(r.back().percent, 90);
    EXPECT_EQ(r.back().detail->rfind("Скачано 40/40: ", 0), 0u);
    // Hashing each target shows that no two jobs mixed up their temporary files.
    for (const auto& j : jobs) EXPECT_EQ(FakeFileHost::sha256(read_file(j.target_path)), j.sha256) << j.relative_path;
}

TEST(FinalizeDownload, VerifiesBeforeRenaming) {
    testing::TempDir dir;
    dir.write("a/x.bin", "old");
    // The content is checked before the target is touched, so a mismatch throws and leaves the old
    // file as it was.
    EXPECT_THROW(finalize_manifest_download(dir / "a/x.bin", "a/x.bin", FakeFileHost::sha256("other"), "new"), Error);
    EXPECT_EQ(read_file(dir / "a/x.bin"), "old");
    finalize_manifest_download(dir / "a/x.bin", "a/x.bin", FakeFileHost::sha256("new"), "new");
    EXPECT_EQ(read_file(dir / "a/x.bin"), "new");
    // An empty checksum skips the comparison, and the missing folders b/c are created on the way.
    finalize_manifest_download(dir / "b/c/y.bin", "b/c/y.bin", "", "created");
    EXPECT_EQ(read_file(dir / "b/c/y.bin"), "created");
    // Just x.bin and y.bin may remain; a third file would be a temporary one, for example from the
    // refused call.
    std::size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace vellora::services::launcher_install
