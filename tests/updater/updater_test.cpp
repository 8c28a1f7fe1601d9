// The launcher's self-update: version rules, the update check and the signed
// package install, against a local update endpoint and real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "commands/table.hpp"
#include "lib/startup.hpp"
#include "services/launcher/progress.hpp"
#include "services/updater/updater.hpp"
#include "support/fake_server.hpp"
#include "support/hostile_answers.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"
#include "support/signing_key.hpp"

namespace vellora::services::updater {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::EnvGuard;
using testing::SigningKey;

constexpr const char* kGameRunning = "Minecraft уже запущен. Закройте игру перед обновлением лаунчера.";
// What the fixture's address template becomes for Linux x64 and version 0.1.0. Fake answers are
// registered under this exact path, so a wrongly filled placeholder misses them.
constexpr const char* kUpdatePath = "/launcher/updates/linux/x86_64/0.1.0";

TEST(UpdateVersions, FollowSemanticVersioningPrecedence) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // Number fields compare as numbers, so 0.10.0 is above 0.9.9 and alpha.2 below alpha.10. A
    // pre-release sorts below its release, a numeric identifier below a word, and a longer
    // identifier list above its own prefix. A leading v and build metadata after the plus sign
    // make no difference.
    std::vector<Case> cases = {
        {"0.1.1", "0.1.0", 1},          {"0.1.0", "0.1.0", 0},         {"0.1.0", "0.2.0", -1},
        {"0.10.0", "0.9.9", 1},         {"1.0.0", "0.99.99", 1},       {"v0.2.0", "0.1.0", 1},
        {"0.2.0-beta.1", "0.2.0", -1},  {"0.2.0-beta.1", "0.1.0", 1},  {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.2", "1.0.0-alpha.10", -1}, {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.5", "1.0.0", 0},
    };
    // Each pair is compared both ways round, and swapping the arguments must flip the sign; equal
    // versions give 0 either way.
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
    for (const char* bad : {"", "1.0", "1.0.x", "1.0.0-", "latest", "1..0"}) {
        EXPECT_THROW(compare_versions(bad, "0.1.0"), Error) << bad;
    }
}

TEST(UpdateDates, ReadRfc3339AsUnixSeconds) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // The first four texts name the same second: 05:04:05 at +02:00 is 03:04:05 UTC, and 22:04:05
    // at -05:00 on the day before is too. The fraction is dropped, not rounded. A missing time,
    // month 13 or a missing zone gives no value instead of an error.
    std::vector<Case> cases = {
        {"2026-01-02T03:04:05Z", 1767323045},
        {"2026-01-02T03:04:05.123Z", 1767323045},
        {"2026-01-02T05:04:05+02:00", 1767323045},
        {"2026-01-01T22:04:05-05:00", 1767323045},
        {"1970-01-01T00:00:00Z", 0},
        {"2026-01-02", std::nullopt},
        {"2026-13-02T03:04:05Z", std::nullopt},
        {"2026-01-02T03:04:05", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
}

TEST(UpdateProgress, PercentPerChunkIsCappedBelowCompletion) {
    struct Case {
        std::uint64_t received;
        std::optional<std::uint64_t> size;
        int expected;
    };
    // 400 of 1000 bytes is 40 percent, while a full or overlong download stays at 99 because 100
    // is kept for the install step. An unknown or zero size gives 0. The huge values would
    // overflow if multiplied by 100 in 64 bits; UINT64_MAX / 50 is rounded down, so its share is
    // just under 2 percent and gives 1.
    std::vector<Case> cases = {
        {400, 1000, 40}, {800, 1000, 80}, {1000, 1000, 99}, {1500, 1000, 99},
        {400, std::nullopt, 0}, {400, 0, 0}, {UINT64_MAX, UINT64_MAX, 99}, {UINT64_MAX / 50, UINT64_MAX, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_percent(c.received, c.size), c.expected) << c.received;
    }
}

TEST(UpdateEndpoint, FillsTargetArchAndVersion) {
    std::string url = "https://h/launcher/updates/{{target}}/{{arch}}/{{current_version}}";
    EXPECT_EQ(endpoint_url(url, Platform::windows_x64(), "0.1.0"), "https://h/launcher/updates/windows/x86_64/0.1.0");
    EXPECT_EQ(endpoint_url(url, Platform::linux_x64(), "0.1.0"), "https://h/launcher/updates/linux/x86_64/0.1.0");
}

// The same check must fail when either the signed bytes or the key differs, so each rejected case
// changes one thing against the accepted one.
TEST(UpdateSignature, AcceptsOnlyTheSignatureOfTheseBytesWithThisKey) {
    testing::TempDir dir;
    SigningKey key, other;
    auto file = dir.write("package", std::string(100000, 'p'));
    auto empty = dir.write("empty", "");
    EXPECT_TRUE(verify_signature(file, key.sign(std::string(100000, 'p')), key.public_key_base64()));
    EXPECT_TRUE(verify_signature(empty, key.sign(""), key.public_key_base64()));
    // One byte less than the file holds, so a check that ignored the end of the file would be
    // caught.
    EXPECT_FALSE(verify_signature(file, key.sign(std::string(99999, 'p')), key.public_key_base64()));
    EXPECT_FALSE(verify_signature(file, other.sign(std::string(100000, 'p')), key.public_key_base64()));
    EXPECT_FALSE(verify_signature(file, "not base64!", key.public_key_base64()));
    // A bad signature text only means no match, but a bad public key throws: here one that decodes
    // to 5 bytes instead of 32, then one that is not Base64.
    EXPECT_THROW(verify_signature(file, key.sign("x"), base64("short")), Error);
    EXPECT_THROW(verify_signature(file, key.sign("x"), "%%%%"), Error);
}

// The update commands against a local endpoint, with the program to replace
// being a file in a temporary folder ($APPIMAGE).
class UpdateCommandsTest : public ::testing::Test {
protected:
    // Members are built in this order, and later ones need earlier ones: url needs server, pubkey
    // needs key, and appimage needs program. The variables are set before the state is made.
    // Destruction runs backwards, so the state goes first and HOME is restored last.
    testing::HomeSandbox home;
    testing::EnvGuard no_discord{"DISCORD_CLIENT_ID", std::nullopt};
    testing::FakeServer server;
    testing::TempDir install_dir;
    fs::path program = install_dir.write("Vellora-Launcher.AppImage", "old program");
    SigningKey key;
    testing::EnvGuard url{"LAUNCHER_UPDATE_URL", server.url("/launcher/updates/{{target}}/{{arch}}/{{current_version}}")};
    testing::EnvGuard pubkey{"LAUNCHER_UPDATE_PUBKEY", key.public_key_base64()};
    testing::EnvGuard appimage{"APPIMAGE", program.string()};
    std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
    // The platform is passed in, so the commands ask for the Linux package on whatever system the
    // tests run.
    std::unique_ptr<state::AppState> owned_state =
        lib::make_state(models::LauncherSettings::defaults(), shell, Platform::linux_x64());
    // A reference into owned_state, so it must be declared after it.
    state::AppState& state = *owned_state;

    // Runs a command with no arguments for the window named main. The name must be a known
    // command, because the lookup result is dereferenced unchecked.
    commands::Answer call(const std::string& name) {
        return commands::run_command(*commands::find_command(name), state, "main", json::object());
    }

    // Offers `version` with a package whose signature is `signature`.
    void offer(const std::string& version, const std::string& package, const std::string& signature,
               json extra = json::object()) {
        json answer = {{"version", version},
                       {"notes", "Fixes"},
                       {"pub_date", "2026-01-02T03:04:05Z"},
                       {"platforms",
                        {{"linux-x86_64", {{"url", server.url("/pkg")}, {"signature", signature}}},
                         {"windows-x86_64", {{"url", server.url("/pkg.msi")}, {"signature", "c2ln"}}}}}};
        // Replaces whole top-level keys: an extra pub_date of null removes the date, and an extra
        // platforms object would replace both packages.
        answer.update(extra);
        // Tests call offer repeatedly and count on the latest answer for a path being the one
        // served.
        server.json("GET", kUpdatePath, 200, answer.dump());
        server.text("GET", "/pkg", 200, package, "application/octet-stream");
    }

    // Lists the program's folder, so that a test can tell whether an install left a temporary file
    // next to the program.
    std::vector<std::string> files_beside_program() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(UpdateCommandsTest, NoContentMeansNoUpdateAndNoProgress) {
    server.text("GET", kUpdatePath, 204, "");
    auto a = call("check_launcher_update");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(a.value.is_null());
    EXPECT_TRUE(shell->payloads(launcher::kProgressEvent).empty());
    // Counted before the install call below, which is free to ask the endpoint again.
    ASSERT_EQ(server.count(kUpdatePath), 1u) << "placeholders are filled with linux, x86_64 and the version";

    auto install = call("download_and_install_launcher_update");
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.error, "NO_UPDATE");
    EXPECT_EQ(testing::read_file(program), "old program");
}

TEST_F(UpdateCommandsTest, NewerVersionGivesTheUpdateInfo) {
    struct Case {
        std::string name;
        json extra;
        bool mandatory;
        std::optional<std::int64_t> date;
    };
    // Only a JSON true makes an update mandatory; the text "true" does not. A null date must reach
    // the caller as null, not as zero, which would mean 1970.
    std::vector<Case> cases = {
        {"mandatory true", {{"mandatory", true}}, true, 1767323045},
        {"mandatory as text", {{"mandatory", "true"}}, false, 1767323045},
        {"mandatory missing, no date", {{"pub_date", nullptr}}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer("0.2.0", "new", "c2ln", c.extra);
        auto a = call("check_launcher_update");
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_EQ(a.value["currentVersion"], "0.1.0");
        EXPECT_EQ(a.value["version"], "0.2.0");
        EXPECT_EQ(a.value["body"], "Fixes");
        EXPECT_EQ(a.value["target"], "linux-x86_64");
        EXPECT_EQ(a.value["downloadUrl"], server.url("/pkg"));
        EXPECT_EQ(a.value["mandatory"], c.mandatory);
        if (c.date) {
            EXPECT_EQ(a.value["dateUnix"], *c.date);
        } else {
            EXPECT_TRUE(a.value["dateUnix"].is_null());
        }
    }
    EXPECT_EQ(server.count("/pkg"), 0u) << "the check downloads nothing";
    EXPECT_TRUE(shell->payloads(launcher::kProgressEvent).empty());
}

TEST_F(UpdateCommandsTest, SameOrOlderVersionIsNoUpdate) {
    // The running version is 0.1.0, and its release candidate counts as older, so none of the
    // three is offered.
    for (const char* version : {"0.1.0", "0.0.9", "0.1.0-rc.1"}) {
        offer(version, "new", "c2ln");
        auto a = call("check_launcher_update");
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(a.value.is_null()) << version;
    }
}

TEST_F(UpdateCommandsTest, UnusableAnswersFailWithAClearText) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // The third body is valid JSON but has no package for Linux, and the fourth has a version that
    // cannot be compared. Both share the text used for broken JSON.
    std::vector<Case> cases = {
        {500, "{}", "the update server answered 500 Internal Server Error"},
        {200, "not json", "the update server sent an invalid answer"},
        {200, R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
         "the update server sent an invalid answer"},
        {200, R"({"version":"soon"})", "the update server sent an invalid answer"},
    };
    for (const auto& c : cases) {
        server.json("GET", kUpdatePath, c.status, c.body);
        auto a = call("check_launcher_update");
        EXPECT_FALSE(a.ok) << c.body;
        EXPECT_EQ(a.error, c.expected) << c.body;
    }
    // Overrides the fixture's address until the end of this test; being local, it is destroyed
    // first, so the variables are restored in the right order. The state already exists here, so
    // the command has to read the address when it is called. Port 1 is expected to have no
    // listener.
    EnvGuard dead("LAUNCHER_UPDATE_URL", "http://127.0.0.1:1/launcher/updates/{{target}}/{{arch}}/{{current_version}}");
    auto a = call("check_launcher_update");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "could not reach the update server");
}

TEST_F(UpdateCommandsTest, SignedPackageReplacesTheProgramWithProgress) {
    std::string package(300000, 'n');
    offer("0.2.0", package, key.sign(package));
    // The mode is 0744, execute bit for the owner included. The replaced program must keep it, or
    // the launcher could no longer be started.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

    auto a = call("download_and_install_launcher_update");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(testing::read_file(program), package);
    EXPECT_EQ(files_beside_program(), std::vector<std::string>{program.filename().string()});
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);

    std::vector<ordered_json> records;  // the application-wide emissions
    for (const auto& e : shell->events()) {
        if (e.event == launcher::kProgressEvent && e.target == "*") records.push_back(e.payload);
    }
    // The start, at least one chunk and the install step: the loop below needs a record between
    // the first and the last.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front()["percent"], 0);
    EXPECT_EQ(records.front()["detail"], "Загружаем обновление лаунчера");
    EXPECT_EQ(records.back()["percent"], 100);
    EXPECT_EQ(records.back()["detail"], "Устанавливаем обновление лаунчера");
    int previous = 0;
    // Skips the first and last records, which have their own details. In between the percent may
    // repeat but not fall.
    for (std::size_t i = 1; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i]["stage"], "update");
        EXPECT_EQ(records[i]["detail"], "Скачиваем обновление лаунчера");
        int percent = records[i]["percent"].get<int>();
        EXPECT_GE(percent, previous);
        EXPECT_LE(percent, 99);
        previous = percent;
    }
    // 300000 of 300000 bytes would be 100, which the cap turns into 99.
    EXPECT_EQ(previous, 99) << "the last chunk completes the announced size";
    EXPECT_EQ(state.progress.get()->percent, 100);
}

TEST_F(UpdateCommandsTest, PackageOfUnknownSizeReportsZeroUntilDone) {
    std::string package(200000, 'u');
    offer("0.2.0", package, key.sign(package));
    // Registered after offer, which sets its own answer for this path. A chunked answer carries no
    // length, so the client cannot work out a percent. The pieces start at 0, 50000, 100000 and
    // 150000; at offset 200000 the sink is closed.
    server.on("GET", "/pkg", [package](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [package](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= package.size()) {
                sink.done();
                return true;
            }
            return sink.write(package.data() + offset, std::min<std::size_t>(50000, package.size() - offset));
        });
    });
    auto a = call("download_and_install_launcher_update");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(testing::read_file(program), package);
    std::vector<int> percents;
    for (const auto& e : shell->events()) {
        if (e.event == launcher::kProgressEvent && e.target == "*") percents.push_back(e.payload["percent"].get<int>());
    }
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.back(), 100);
    // With the final 100 taken off, all that remain must be 0.
    percents.pop_back();
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 0), static_cast<long>(percents.size()));
}

TEST_F(UpdateCommandsTest, WindowsCallersGetTheirOwnPackage) {
    offer("0.2.0", "new", "c2ln");
    // The Linux offer stays in place, and it lists a Windows package with another address, so the
    // address below proves which path was asked. This answer has no notes or date, and both must
    // come back empty.
    server.json("GET", "/launcher/updates/windows/x86_64/0.1.0", 200,
                R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://cdn/setup.msi","signature":"c2ln"}}})");
    Updater updater(*state.client, UpdaterConfig::from_env(Platform::windows_x64()));
    auto update = updater.check();
    ASSERT_TRUE(update);
    EXPECT_EQ(update->target, "windows-x86_64");
    EXPECT_EQ(update->url, "https://cdn/setup.msi");
    EXPECT_FALSE(update->date_unix);
    EXPECT_FALSE(update->notes);
}

TEST_F(UpdateCommandsTest, BadSignatureOrFailedDownloadReplacesNothing) {
    SigningKey stranger;
    std::string package = "evil program";
    struct Case {
        std::string name;
        // Stored as a function because the cases share the same server paths; each one is set up
        // just before it runs.
        std::function<void()> arrange;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"signed by another key", [&] { offer("0.2.0", package, stranger.sign(package)); },
         "the launcher update signature is invalid"},
        {"signature of other bytes", [&] { offer("0.2.0", package, key.sign("good program")); },
         "the launcher update signature is invalid"},
        {"package missing",
         [&] {
             offer("0.2.0", package, key.sign(package));
             // Overrides the package that offer has just registered, leaving the update answer and
             // its signature valid.
             server.text("GET", "/pkg", 404, "gone");
         },
         "failed to download the launcher update: 404 Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto a = call("download_and_install_launcher_update");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error, c.expected);
        EXPECT_EQ(testing::read_file(program), "old program");
        EXPECT_EQ(files_beside_program(), std::vector<std::string>{program.filename().string()})
            << "no temporary file is left behind";
    }
}

TEST_F(UpdateCommandsTest, RunningGameRefusesBeforeAnyRequest) {
    std::string package = "new";
    offer("0.2.0", package, key.sign(package));
    // The offer is complete and correctly signed, so this flag is the only reason to refuse. The
    // empty request list shows it is looked at before the update check.
    state.minecraft_running = true;
    auto a = call("download_and_install_launcher_update");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, kGameRunning);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(shell->payloads(launcher::kProgressEvent).empty());
    EXPECT_EQ(testing::read_file(program), "old program");
}

TEST_F(UpdateCommandsTest, HostileAnswersEndInAClearErrorAndReplaceNothing) {
    // 1 MiB for bodies held in memory and for downloads. The hostile answers are made for the same
    // limit.
    constexpr std::uint64_t kCap = 1 << 20;
    http::Client client{"test", {.memory_body = kCap, .download_body = kCap}};
    Updater updater(client, UpdaterConfig::from_env(Platform::linux_x64()));
    const std::string package = "new program";
    struct Reader {
        const char* name;
        const char* path;
        std::function<void()> read;
        // The error when only the bytes are wrong.
        const char* content_error = nullptr;
    };
    const std::vector<Reader> readers = {
        {"update check", kUpdatePath, [&] { updater.check(); }},
        {"update package", "/pkg",
         [&] {
             auto update = updater.check();
             // ASSERT only leaves this lambda, but it keeps the optional from being dereferenced
             // when empty.
             ASSERT_TRUE(update.has_value());
             updater.install(updater.download(*update, {}), *update);
         },
         "the launcher update signature is invalid"},
    };
    for (const auto& reader : readers) {
        for (const auto& answer : testing::hostile_answers(kCap)) {
            // Both good answers are registered anew each round, then the hostile one takes over
            // only the path under test. Otherwise the answer from the round before would still be
            // served.
            offer("0.2.0", package, key.sign(package));
            answer.serve(server, reader.path);
            // When the transfer itself works, the package fails later, at its signature. The
            // update check has no such text and expects the answer's own cause.
            std::string cause = answer.transfer_ok && reader.content_error ? reader.content_error : answer.cause;
            testing::expect_error_with(reader.read, cause, std::string(reader.name) + ", " + answer.name);
            EXPECT_EQ(testing::read_file(program), "old program");
            EXPECT_EQ(files_beside_program(), std::vector<std::string>{program.filename().string()});
        }
    }
    const json good = {{"version", "0.2.0"},
                       {"notes", "Fixes"},
                       {"pub_date", "2026-01-02T03:04:05Z"},
                       {"mandatory", false},
                       {"platforms", {{"linux-x86_64", {{"url", server.url("/pkg")}, {"signature", key.sign(package)}}}}}};
    // Starts from an answer with all the fields used in these tests, mandatory included, so the
    // variants can spoil fields the first offers leave out.
    for (const auto& variant : testing::wrong_type_variants(good)) {
        server.json("GET", kUpdatePath, 200, variant.dump());
        testing::expect_clear_outcome([&] { updater.check(); }, variant.dump());
    }
}

}  // namespace
}  // namespace vellora::services::updater
