// Java runtime provisioning through the real `vellora-cli serve`: a launch
// of an assembly prepared on disk, with no runtime yet, against a fake Gml
// backend and a fake file host serving the runtime archive. The "game" is
// the runtime's own bin/java, a script that prints a version and ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "archive_builder.hpp"
#include "services/launcher_install/agent.hpp"
#include "services/launcher/paths.hpp"
#include "services/launcher_runtime/java.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/fake_server.hpp"
#include "support/launch_env.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kArchive = "/jdk21.tar.gz";
constexpr const char* kWaitDetail = "Waiting for another launch to finish installing Java";

// The fake runtime, plus bytes that make the transfer and the unpack take a
// moment: noise that does not compress (the transfer), then zeros that do
// (the unpack).
std::vector<ArchiveEntry> slow_runtime_entries() {
    auto entries = fake_runtime_entries("jdk");
    std::mt19937 random(7);
    std::string noise(1536 * 1024, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    entries.push_back({"jdk/lib/noise", noise, ArchiveEntry::Kind::File});
    for (int i = 0; i < 3; ++i) {
        entries.push_back({"jdk/lib/zeros" + std::to_string(i), std::string(16 << 20, '\0'), ArchiveEntry::Kind::File});
    }
    return entries;
}

// Polled often: the kill points are a number of bytes into a transfer.
bool until(const std::function<bool()>& condition) { return eventually(condition, 60s, 1ms); }

class RuntimeCli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entries = new std::vector<ArchiveEntry>(slow_runtime_entries());
        archive = new std::string(build_archive(ArchiveFormat::TarGz, *entries));
    }
    static void TearDownTestSuite() {
        delete entries;
        delete archive;
    }

    RuntimeCli() {
        const auto profile_record = models::ServerProfile::from_json(profile);
        const fs::path data = services::launcher::assembly_data_directory(root(), profile_record);
        games.write("game_data/assembly/Main/versions/1.20.1/1.20.1.json",
                    json{{"id", "1.20.1"}, {"mainClass", "Game"}}.dump());
        games.write("game_data/assembly/Main/versions/1.20.1/1.20.1.jar", "client");
        EXPECT_EQ(data, root() / "game_data/assembly/Main");
        games.write(std::string("javaagent/") + services::launcher_install::kAuthlibInjectorFileName, "agent");
        host.add(kArchive, *archive);
        gml.json("POST", "/signin", 200, R"({"data":{"name":"Steve","uuid":"uuid-42","accessToken":"game-token"}})");
        gml.json("POST", "/hwid", 200, "{}");
    }

    fs::path root() const { return games.path(); }
    fs::path runtime() const { return root() / "runtime/jdk21"; }

    Env env() const {
        Env e = gml_launch_env(home.path(), gml);
        e.insert({{"DISCORD_CLIENT_ID", ""},
                  {"JDK21_URL_" + Platform::host().env_suffix(), host.url(kArchive)},
                  {"JDK21_SHA256_" + Platform::host().env_suffix(), ""},
                  {"AUTHLIB_INJECTOR_SHA256", ""},
                  {"ALLOW_EXTERNAL_JAVA", ""}});
        return e;
    }
    json launch_args() const {
        return {{"request",
                 {{"profile", profile},
                  {"session", {{"accessToken", "session-token"}, {"login", "Steve"}, {"expiresAtUnix", 0}}},
                  {"login", "Steve"},
                  {"password", "secret"},
                  {"settings",
                   {{"gameDirectory", root().string()},
                    {"javaPath", ""},
                    {"ramMb", 1024},
                    {"hideLauncherOnGameStart", false},
                    {"debugConsoleEnabled", false}}}}}};
    }

    // Names below runtime/ other than the runtime itself.
    std::vector<std::string> beside_the_runtime() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root() / "runtime")) {
            if (e.path() != runtime()) out.push_back(e.path().filename().string());
        }
        return out;
    }
    bool any_beside_ending_in(const std::string& ending) const {
        for (const auto& name : beside_the_runtime()) {
            if (name.ends_with(ending)) return true;
        }
        return false;
    }
    // Bytes written so far into an unpack folder beside the runtime.
    std::uint64_t bytes_unpacked() const {
        std::uint64_t sum = 0;
        std::error_code ec;
        for (fs::directory_iterator it(root() / "runtime", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            if (!it->path().filename().string().ends_with(".unpacking")) continue;
            for (fs::recursive_directory_iterator f(it->path(), ec); !ec && f != fs::recursive_directory_iterator();
                 f.increment(ec)) {
                std::error_code size_ec;
                if (f->is_regular_file(size_ec) && !f->is_symlink(size_ec)) sum += f->file_size(size_ec);
            }
        }
        return sum;
    }
    static std::uint64_t unpacked_total() {
        std::uint64_t sum = 0;
        for (const auto& e : *entries) sum += e.kind == ArchiveEntry::Kind::File ? e.content.size() : 0;
        return sum;
    }

    // A complete runtime: every file as in the archive, bin/java runs.
    void expect_complete_runtime() const {
        for (const auto& e : *entries) {
            if (e.kind != ArchiveEntry::Kind::File) continue;
            const fs::path path = runtime() / fs::path(e.name).lexically_relative("jdk");
            EXPECT_TRUE(read_file(path) == e.content) << path;
        }
        EXPECT_EQ(services::launcher_runtime::detect_java_version((runtime() / kFakeRuntimeJava).string(), 10000), "21");
        EXPECT_EQ(beside_the_runtime(), std::vector<std::string>{}) << "leftovers beside the runtime";
    }

    static std::size_t waits(const ServeSession& s) {
        std::size_t n = 0;
        for (const auto& e : s.events("launcher-progress")) n += e["target"] == "*" && e["payload"]["detail"] == kWaitDetail;
        return n;
    }

    static inline std::vector<ArchiveEntry>* entries = nullptr;
    static inline std::string* archive = nullptr;
    json profile = {{"name", "Main"}, {"minecraftVersion", "1.20.1"}, {"loader", ""}};
    HomeSandbox sandbox_home;
    TempDir home;
    TempDir games;
    FakeFileHost host;
    FakeServer gml;
};

// SIGKILL in the middle of the archive's transfer (by bytes the host sent)
// or of its unpack (by bytes in the unpack folder), then a clean launch.
struct KillPoint {
    enum Phase { Transfer, Unpack } phase;
    int percent;
};

class KilledProvisioning : public RuntimeCli, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledProvisioning, NeverLeavesAHalfRuntimeAndTheNextLaunchInstallsIt) {
    // Plain copies: clang 14 does not let a lambda capture a structured binding.
    const KillPoint::Phase phase = GetParam().phase;
    const int percent = GetParam().percent;
    host.throttle(kArchive, 32 * 1024, 10ms);
    {
        ServeSession s(env(), home.path().string());
        s.send(1, "launch_minecraft", launch_args());
        bool reached = phase == KillPoint::Transfer
                           ? until([&] { return host.bytes_sent(kArchive) >= archive->size() * percent / 100; })
                           : until([&] { return bytes_unpacked() >= unpacked_total() * percent / 100; });
        s.kill();
        ASSERT_TRUE(reached) << s.stderr_text();
        s.finish();
    }
    EXPECT_FALSE(fs::exists(runtime())) << "an unfinished runtime must not be in place";
    // The kill landed where it was meant to.
    EXPECT_TRUE(any_beside_ending_in(phase == KillPoint::Transfer ? ".download" : ".unpacking"));

    ServeSession again(env(), home.path().string());
    auto answer = again.call(1, "launch_minecraft", launch_args(), 120s);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump() << again.stderr_text();
    expect_complete_runtime();
}

std::vector<KillPoint> kill_points() {
    std::vector<KillPoint> points;
    for (int p : {1, 10, 20, 30, 40, 50, 60, 70, 80, 95}) points.push_back({KillPoint::Transfer, p});
    for (int p : {1, 10, 20, 30, 40, 50, 60, 70, 80, 90}) points.push_back({KillPoint::Unpack, p});
    return points;
}

INSTANTIATE_TEST_SUITE_P(AtTwentyPoints, KilledProvisioning, ::testing::ValuesIn(kill_points()),
                         [](const auto& info) {
                             return std::string(info.param.phase == KillPoint::Transfer ? "transfer_" : "unpack_") +
                                    std::to_string(info.param.percent) + "_percent";
                         });

// Cancel in the middle of the archive's transfer or of its unpack: the
// launch answers "cancelled" and leaves nothing beside the runtime; the next
// launch installs it.
class CancelledProvisioning : public RuntimeCli, public ::testing::WithParamInterface<KillPoint::Phase> {};

TEST_P(CancelledProvisioning, AnswersCancelledAndLeavesNothing) {
    const auto phase = GetParam();
    host.throttle(kArchive, 32 * 1024, 10ms);
    ServeSession s(env(), home.path().string());
    s.send(1, "launch_minecraft", launch_args());
    ASSERT_TRUE(phase == KillPoint::Transfer
                    ? until([&] { return host.bytes_sent(kArchive) >= archive->size() / 2; })
                    : until([&] { return bytes_unpacked() >= unpacked_total() / 10; }))
        << s.stderr_text();
    EXPECT_TRUE(s.call(2, "cancel_launch")["ok"].is_null());
    // Only guards a hang: the stop reaches the transfer or the unpack at once.
    EXPECT_EQ(s.answer(1, 30s), json({{"id", 1}, {"err", "cancelled"}, {"errKind", "cancelled"}})) << s.stderr_text();
    EXPECT_FALSE(fs::exists(runtime())) << "an unfinished runtime must not be in place";
    EXPECT_EQ(beside_the_runtime(), std::vector<std::string>{}) << "leftovers beside the runtime";

    host.release_stalls();
    auto again = s.call(3, "launch_minecraft", launch_args(), 120s);
    ASSERT_TRUE(again.contains("ok")) << again.dump() << s.stderr_text();
    expect_complete_runtime();
}

INSTANTIATE_TEST_SUITE_P(InTransferOrUnpack, CancelledProvisioning,
                         ::testing::Values(KillPoint::Transfer, KillPoint::Unpack),
                         [](const auto& info) { return info.param == KillPoint::Transfer ? "transfer" : "unpack"; });

// Two launches of the same Java at once: the second waits, saying so, and
// then finds the runtime the first one put in place.
TEST_F(RuntimeCli, TwoLaunchesAtOnceInstallTheRuntimeOnce) {
    // The first transfer holds halfway until released.
    host.throttle(kArchive, archive->size() / 2, 60s);
    ServeSession first(env(), home.path().string());
    ServeSession second(env(), home.path().string());
    first.send(1, "launch_minecraft", launch_args());
    ASSERT_TRUE(until([&] { return host.bytes_sent(kArchive) >= archive->size() / 2; })) << first.stderr_text();
    second.send(1, "launch_minecraft", launch_args());
    ASSERT_TRUE(until([&] { return waits(second) == 1; })) << second.stderr_text();
    host.release_stalls();

    for (ServeSession* s : {&first, &second}) {
        auto answer = s->answer(1, 120s);
        EXPECT_TRUE(answer.contains("ok")) << answer.dump() << s->stderr_text();
    }
    EXPECT_EQ(waits(first), 0u);
    EXPECT_EQ(host.count(kArchive), 1u);
    expect_complete_runtime();
}

}  // namespace
}  // namespace vellora::testing
