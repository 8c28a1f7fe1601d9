// The progress records of a Play against a fake host: the install fetches the
// files and the agent, the launch preparation the Java runtime. Every record
// names its step, the downloads report their bytes and speed, and each
// command's percent only moves forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "archive_builder.hpp"
#include "core/sha256.hpp"
#include "lib/startup.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher/transfer_progress.hpp"
#include "services/launcher_install/install.hpp"
#include "services/launcher_runtime/launch.hpp"
#include "state/app_state.hpp"
#include "support/fake_file_host.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using models::DownloadProgress;
using testing::EnvGuard;

// Keeps the broadcast progress events in order. Each payload goes through its JSON text, so the
// record is rebuilt from what a receiver would read, and fields left out there are empty here.
std::vector<DownloadProgress> records_of(const testing::RecordingShell& shell) {
    std::vector<DownloadProgress> out;
    for (const auto& e : shell.events()) {
        if (e.target == "*" && e.event == "launcher-progress") {
            out.push_back(DownloadProgress::from_json(json::parse(e.payload.dump())));
        }
    }
    return out;
}

// Keeps the order but joins separate stretches of the same step, such as the two "start" phases of
// a launch.
std::vector<DownloadProgress> with_step(const std::vector<DownloadProgress>& records, const std::string& step) {
    std::vector<DownloadProgress> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out),
                 [&](const auto& r) { return r.step == step; });
    return out;
}

// Bytes only grow within a download, reach its total, and come with a speed.
void expect_bytes_of_a_download(const std::vector<DownloadProgress>& records, std::uint64_t size, const char* what) {
    SCOPED_TRACE(what);
    std::vector<DownloadProgress> sized;
    std::copy_if(records.begin(), records.end(), std::back_inserter(sized), [](const auto& r) { return r.bytes_done; });
    // Guards back() below, which needs at least one element.
    ASSERT_FALSE(sized.empty());
    std::uint64_t previous = 0;
    for (const auto& r : sized) {
        // Equal values are allowed; only a step back is an error.
        EXPECT_GE(*r.bytes_done, previous);
        previous = *r.bytes_done;
        EXPECT_EQ(r.bytes_total, size);
        EXPECT_TRUE(r.bytes_per_second);
    }
    EXPECT_EQ(sized.back().bytes_done, size);
}

// Takes the records of a single command, since the next command starts its percent over. Lists
// with fewer than two records pass.
void expect_forward(const std::vector<DownloadProgress>& records, const char* what) {
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_GE(records[i].percent, records[i - 1].percent)
            << what << ": " << records[i - 1].percent << " then " << records[i].percent << " "
            << records[i].detail.value_or("");
    }
}

// The order of the members matters: the guards take their values from host and runtime, and app is
// made after the environment is set. The constructor body runs last and adds the served content,
// so app is created before the files can be fetched.
class PlayProgress : public ::testing::Test {
protected:
    PlayProgress() {
        host.add("/agent/authlib-injector.jar", agent);
        host.add("/jdk.tar.gz", runtime);
        json files = json::array();
        // Small files first in the list, one large one last: by files the bar
        // would stand near its end before the large one has started.
        for (int i = 0; i < 6; ++i) {
            // A different letter for each file gives each its own hash, so content delivered for
            // the wrong path wouldn't pass its check.
            std::string content(100, static_cast<char>('a' + i));
            std::string path = "mods/small-" + std::to_string(i) + ".jar";
            files.push_back({{"path", path}, {"url", host.add("/f/" + path, content)},
                             {"sha256", sha256_hex(content)}, {"size", content.size()}});
        }
        // The large file has 65536 of the 66136 bytes in all. With the six small ones done,
        // counting files would put the bar at 18 + 6 * 62 / 7 = 71, while counting bytes keeps it
        // at 18.
        const std::string large(64 * 1024, 'L');
        files.push_back({{"path", "mods/large.jar"}, {"url", host.add("/f/mods/large.jar", large)},
                         {"sha256", sha256_hex(large)}, {"size", large.size()}});
        host.add_json("/manifest.json", {{"payload", {{"files", files}}}});
        // Must match the sizes in the manifest, because the test derives the expected percent of
        // each record from it.
        files_size = 6 * 100 + large.size();
        profile.name = "Main";
        profile.minecraft_version = "1.20.1";
        profile.manifest_url = host.url("/manifest.json");
    }

    // What the game needs that the manifest above leaves out: its version
    // document and one library for the classpath.
    void write_version_files() {
        // Uses the same profile and root as the launch request, so the launch finds these files.
        // The library's name gives the path com/example/base/1.0/base-1.0.jar.
        const fs::path data = services::launcher::assembly_data_directory(games.path(), profile);
        auto put = [](const fs::path& path, const std::string& content) {
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        };
        put(data / "versions/1.20.1/1.20.1.json",
            json{{"id", "1.20.1"}, {"mainClass", "Main"}, {"libraries", {{{"name", "com.example:base:1.0"}}}}}.dump());
        put(data / "libraries/com/example/base/1.0/base-1.0.jar", "jar");
    }

    testing::HomeSandbox home;
    testing::FakeFileHost host;
    testing::TempDir games;
    std::string agent = std::string(3000, 'A');
    // A real archive and not just bytes, since the launch has to unpack a runtime from it.
    std::string runtime = testing::build_archive(testing::ArchiveFormat::TarGz, testing::fake_runtime_entries());
    EnvGuard mods_url{"OPTIONAL_MODS_URL", host.url("/api/optional-mods")};
    EnvGuard agent_url{"AUTHLIB_INJECTOR_URL", host.url("/agent/authlib-injector.jar")};
    EnvGuard agent_sha{"AUTHLIB_INJECTOR_SHA256", std::nullopt};
    EnvGuard runtime_url{"JDK21_URL_LINUX", host.url("/jdk.tar.gz")};
    // Computed from the archive served above, so the check of the download succeeds; runtime
    // therefore has to be declared earlier.
    EnvGuard runtime_sha{"JDK21_SHA256_LINUX", sha256_hex(runtime)};
    // Keeps the launch on its own runtime, which is what makes it download one and report the
    // "java" step.
    EnvGuard own_java{"ALLOW_EXTERNAL_JAVA", std::nullopt};
    EnvGuard discord{"DISCORD_CLIENT_ID", ""};
    EnvGuard no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
    // The platform is fixed, so the Linux variables above apply on whatever system the test runs.
    std::unique_ptr<state::AppState> app =
        lib::make_state(models::LauncherSettings::defaults(), shell, Platform::linux_x64());
    models::ServerProfile profile;
    std::uint64_t files_size = 0;
};

// Runs install and launch preparation one after the other on the same state and folder, as a Play
// does, and checks their records separately.
TEST_F(PlayProgress, EveryRecordNamesItsStepAndEveryDownloadItsBytes) {
    using services::launcher_install::InstallOptions;
    InstallOptions options;
    options.fetch = {.attempts = 3, .attempt_limit = 1000ms, .backoff = 5ms};
    // Four workers load files at once, so the byte counts come from several threads' work and must
    // still rise. The short waits keep a retry from slowing the test.
    options.download = {.attempts = 3, .retry_step = 5ms, .stall_timeout = 1s, .workers = 4};
    services::launcher_install::install_assembly(*app, *app->client, profile, games.path().string(), std::nullopt,
                                                 options);
    const auto install = records_of(*shell);
    // The records are copied before the clear; from here on the shell collects only those of the
    // launch.
    shell->clear();

    write_version_files();
    models::LaunchRequest request;
    request.profile = profile;
    request.settings.game_directory = games.path().string();
    // The runtime is already in place for the next launch, the agent for
    // this one: the launch's own agent check downloads nothing.
    services::launcher_runtime::prepare_launch(*app, request, json{{"uuid", "u"}, {"accessToken", "t"}}, {});
    const auto launch = records_of(*shell);

    // The whole set of allowed codes. This run doesn't produce all of them: sign-in is skipped by
    // handing over a ready answer, so "auth" doesn't occur.
    const std::set<std::string> codes = {"auth", "manifest", "files", "agent", "java",
                                         "natives", "start", "ready", "update"};
    std::vector<std::string> steps;
    for (const auto* list : {&install, &launch}) {
        for (const auto& r : *list) {
            ASSERT_TRUE(r.step) << r.detail.value_or("");
            EXPECT_TRUE(codes.contains(*r.step)) << *r.step;
            // Repeats in a row are folded into one, since the number of byte records depends on
            // timing: manifest, files, files, agent becomes manifest, files, agent. A step that
            // returns later is listed again.
            if (steps.empty() || steps.back() != *r.step) steps.push_back(*r.step);
        }
    }
    // The first four belong to the install, the other five to the launch.
    EXPECT_EQ(steps, (std::vector<std::string>{"manifest", "files", "agent", "ready", "start", "java", "agent",
                                               "natives", "start"}));

    // The files by bytes: the percent follows the bytes done, not the count.
    const auto files = with_step(install, "files");
    expect_bytes_of_a_download(files, files_size, "files");
    for (const auto& r : files) {
        if (r.bytes_done) {
            // Maps the bytes onto the range from 18 to 80 in whole numbers, multiplying before
            // dividing so the share isn't rounded to zero. Half of the 66136 bytes, 33068, gives
            // 18 + 31 = 49; all of them give 80.
            EXPECT_EQ(r.percent, 18 + *r.bytes_done * (80 - 18) / files_size) << *r.bytes_done;
        }
    }
    // Taken from the install alone, because the agent step of the launch has no download and so no
    // bytes.
    expect_bytes_of_a_download(with_step(install, "agent"), agent.size(), "agent");
    expect_bytes_of_a_download(with_step(launch, "java"), runtime.size(), "java runtime");
    for (const auto& r : with_step(launch, "java")) {
        EXPECT_GE(r.percent, 35);
        EXPECT_LE(r.percent, 47);
    }
    EXPECT_EQ(with_step(launch, "java").back().percent, 47);

    expect_forward(install, "install");
    expect_forward(launch, "launch");
}

// The time is passed in, so the speeds are exact and nothing has to sleep. The rate is the sum of
// all added bytes over the time since the start, not an average per transfer.
TEST(TransferRate, SumsTheTransfersThatRunAtOnce) {
    using Clock = services::launcher::TransferRate::Clock;
    struct Case {
        const char* what;
        std::vector<std::uint64_t> finished;  // bytes of each transfer, all done at `after`
        std::chrono::milliseconds after;
        std::optional<std::uint64_t> per_second;
        std::optional<std::string> text;
    };
    // The text uses units of 1024. Four times 409600 bytes in one second are 1638400, or 1.5625
    // MB, shown as 1.6; four times 1 MB over two seconds give 2.0. Without bytes there is neither
    // a number nor a text, rather than a zero speed.
    const std::vector<Case> cases = {
        {"nothing yet", {}, 1000ms, std::nullopt, std::nullopt},
        {"one file", {400 * 1024}, 1000ms, 400 * 1024, "400.0 KB/s"},
        {"four at once", {400 * 1024, 400 * 1024, 400 * 1024, 400 * 1024}, 1000ms, 1600 * 1024, "1.6 MB/s"},
        {"four over two seconds", {1 << 20, 1 << 20, 1 << 20, 1 << 20}, 2000ms, 2 << 20, "2.0 MB/s"},
    };
    const auto start = Clock::now();
    for (const auto& c : cases) {
        services::launcher::TransferRate rate(start);
        for (auto bytes : c.finished) rate.add(bytes);
        EXPECT_EQ(rate.per_second(start + c.after), c.per_second) << c.what;
        EXPECT_EQ(rate.text(start + c.after), c.text) << c.what;
    }
}

// The reporter maps a transfer onto the percents 35 to 47 and passes on only some of the updates,
// without losing the final one.
TEST(TransferReporter, ThinsALargeDownloadAndReachesItsEnd) {
    auto shell = std::make_shared<testing::RecordingShell>();
    auto app = lib::make_state(models::LauncherSettings::defaults(), shell, Platform::linux_x64());
    services::launcher::TransferReporter reporter(
        *app, {.step = services::launcher::Step::java, .stage = "launch", .start = 35, .end = 47, .detail = "java"});
    constexpr std::uint64_t kSize = 75ull << 20;
    constexpr std::uint64_t kChunk = 16 << 10;
    // 75 MB in chunks of 16 KB make 4800 updates, the last exactly at kSize.
    for (std::uint64_t done = kChunk; done <= kSize; done += kChunk) reporter.update(done, kSize);
    // The next host starts the count over.
    reporter.update(kChunk, kSize);

    const auto records = records_of(*shell);
    // The lower bound shows that more than the 13 whole percents of the range is reported, so the
    // bytes keep moving between them. It also makes the index records.size() - 2 valid.
    ASSERT_GE(records.size(), 100u);
    // With 4801 updates this lets through about one in 24.
    EXPECT_LE(records.size(), 203u);
    // The very last record belongs to the restarted count, so the end of the first pass is the one
    // before it.
    const auto& last_of_first = records[records.size() - 2];
    EXPECT_EQ(last_of_first.bytes_done, kSize);
    EXPECT_EQ(last_of_first.percent, 47);
    EXPECT_EQ(records.front().percent, 35);
    EXPECT_EQ(records.back().bytes_done, kChunk);
    // A count that falls back is reported at once, and the percent falls with it: one chunk adds
    // far less than one percent to the start of 35.
    EXPECT_EQ(records.back().percent, 35);
    for (const auto& r : records) {
        EXPECT_EQ(r.step, "java");
        EXPECT_EQ(r.bytes_total, kSize);
    }
}

}  // namespace
}  // namespace vellora
