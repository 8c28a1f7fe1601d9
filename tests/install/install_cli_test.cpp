// The install end to end, through the real `vellora-cli serve` against a
// fake file host: manifests, a version document, libraries, native jars for
// each platform, a game-files manifest with a policy, an optional mod and
// the agent jar.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <optional>
#include <thread>

#include "services/launcher_install/agent.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct HostedFile {
    std::string relative;  // path below the target folder
    std::string content;
};

// The natives of the system the tests run on, and those of another.
#ifdef _WIN32
constexpr const char* kOwnNatives = "natives-windows.jar";
constexpr const char* kOtherNatives = "natives-linux.jar";
#else
constexpr const char* kOwnNatives = "natives-linux.jar";
constexpr const char* kOtherNatives = "natives-windows.jar";
#endif

// Holds the fake host, the temporary home and games folders and the documents that one server's
// install needs. The constructor publishes a complete, consistent install; a test then changes
// contents or assembly_files, publishes again and drives the launcher through a ServeSession.
// Checksums and expected results both come from contents, so the host and the checks agree unless
// a test corrupts something on purpose.
class InstallCli : public ::testing::Test {
protected:
    InstallCli() {
        // Added straight to the host and not through add_file, so contents has no entry for it and
        // expected_files spells the text out.
        host.add("/agent/authlib-injector.jar", "agent jar");
        add_file("/files/client.jar", std::string(300000, 'c'));
        add_file("/files/guava.jar", std::string(120000, 'g'));
        add_file("/maven/org/ow2/asm/asm/9.6/asm-9.6.jar", std::string(50000, 'a'));
        add_file("/files/server.cfg", "motd=hello");
        add_file("/files/natives-linux.jar", "linux natives");
        add_file("/files/natives-windows.jar", "windows natives");
        add_file("/files/natives-macos.jar", "mac natives");
        add_file("/files/core.jar", std::string(80000, 'k'));
        add_file("/files/minimap.jar", "minimap mod");
        // Files must be added before this point, because file_ref and sha look them up in contents
        // with at(), which throws for an unknown path.
        json version = {
            {"id", "1.20.1"},
            {"downloads", {{"client", file_ref("/files/client.jar")}}},
            {"libraries",
             json::array({{{"downloads",
                            {{"artifact", file_ref("/files/guava.jar", "com/google/guava/guava/32/guava-32.jar")}}}},
                          {{"name", "org.ow2.asm:asm:9.6"},
                           {"url", host.url("/maven")},
                           {"sha256", sha("/maven/org/ow2/asm/asm/9.6/asm-9.6.jar")}}})},
        };
        // The text is kept because its checksum, the bytes served and the installed file must be
        // identical; a second dump of a changed document would not be.
        version_text = version.dump();
        host.add("/files/1.20.1.json", version_text, "application/json");
        // The config file must stay at index 1, where a later test replaces it. Natives for three
        // systems are listed, though only one of them is expected on disk.
        assembly_files = json::array({
            entry("/versions/1.20.1/1.20.1.json", "/files/1.20.1.json", FakeFileHost::sha256(version_text)),
            entry("config/server.cfg", "/files/server.cfg"),
            entry("natives/natives-linux.jar", "/files/natives-linux.jar"),
            entry("natives/natives-windows.jar", "/files/natives-windows.jar"),
            entry("natives/natives-macos.jar", "/files/natives-macos.jar"),
        });
        publish_assembly();
        publish_game_files();
        // The file is named by its bare name, yet it is expected below mods in the game folder.
        host.add_json("/api/optional-mods",
                      json::array({{{"id", "minimap"},
                                    {"title", "Minimap"},
                                    {"files", json::array({{{"path", "optional-minimap.jar"},
                                                            {"url", host.url("/files/minimap.jar")},
                                                            {"sha256", sha("/files/minimap.jar")}}})}}}));
    }

    // Adding the same path again replaces its content, which is how tests bring out a new version
    // of a file. Entries made earlier keep the old checksum and have to be built again.
    void add_file(const std::string& path, std::string content) {
        // Copies first, since the next line moves the content away.
        contents[path] = content;
        host.add(path, std::move(content));
    }
    std::string sha(const std::string& path) { return FakeFileHost::sha256(contents.at(path)); }
    json file_ref(const std::string& path, const std::string& artifact_path = "") {
        json ref = {{"url", host.url(path)}, {"sha256", sha(path)}, {"size", contents.at(path).size()}};
        // The client download has no path of its own, so the key is left out instead of being sent
        // empty.
        if (!artifact_path.empty()) ref["path"] = artifact_path;
        return ref;
    }
    // A checksum can be passed in for a file that is not in contents, as the version document is
    // not; otherwise it is computed from contents.
    json entry(const std::string& relative, const std::string& path, const std::string& checksum = "") {
        return {{"path", relative},
                {"url", host.url(path)},
                {"sha256", checksum.empty() ? sha(path) : checksum}};
    }
    // Has to be called after each change to assembly_files, because the host serves the document
    // it was last given.
    void publish_assembly() { host.add_json("/assembly/manifest.json", {{"payload", {{"files", assembly_files}}}}); }
    // Builds its entry anew on each call, so a changed core.jar gets its new checksum. The
    // preserve pattern covers mods/optional-minimap.jar, which this manifest does not list and
    // which the clean-up of extra game files could otherwise take for a leftover.
    void publish_game_files() {
        host.add_json("/builds/main/game/manifest.vlr",
                      {{"payload",
                        {{"files", json::array({entry("mods/core.jar", "/files/core.jar")})},
                         {"directory_policy", {{"preserve", json::array({"mods/optional-*.jar"})}}}}}});
    }

    // The game-files manifest has no address here: it is hosted at game/manifest.vlr below
    // buildUrl, while the assembly manifest is named in full.
    json profile() const {
        return {{"name", "Main"},
                {"loader", "vanilla"},
                {"minecraftVersion", "1.20.1"},
                {"manifestUrl", host.url("/assembly/manifest.json")},
                {"buildUrl", host.url("/builds/main/")}};
    }
    json install_args() const { return {{"profile", profile()}, {"gameDirectory", games.path().string()}}; }
    // Points the optional mods and the agent jar at the fake host and HOME at a temporary folder,
    // so a test depends neither on outside servers nor on the user's own settings.
    Env env() const {
        return {{"HOME", home.path().string()},
                {"DISCORD_CLIENT_ID", ""},
                {"OPTIONAL_MODS_URL", host.url("/api/optional-mods")},
                {"AUTHLIB_INJECTOR_URL", host.url("/agent/authlib-injector.jar")},
                {"AUTHLIB_INJECTOR_SHA256", ""}};
    }

    // Files of the assembly manifest go below game_data, those of the game-files manifest and the
    // optional mods below game. Both end in the profile's name.
    fs::path data_dir() const { return games / "game_data/assembly/Main"; }
    fs::path game_dir() const { return games / "game/assembly/Main"; }

    // Every installed file and the content it must have.
    std::vector<std::pair<fs::path, std::string>> expected_files() const {
        // Nine files when the optional mod is selected. The install's own summary says 8, as it
        // leaves out the agent jar.
        return {
            {data_dir() / "versions/1.20.1/1.20.1.json", version_text},
            {data_dir() / "versions/1.20.1/client.jar", contents.at("/files/client.jar")},
            {data_dir() / "libraries/com/google/guava/guava/32/guava-32.jar", contents.at("/files/guava.jar")},
            {data_dir() / "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar",
             contents.at("/maven/org/ow2/asm/asm/9.6/asm-9.6.jar")},
            {data_dir() / "config/server.cfg", contents.at("/files/server.cfg")},
            {data_dir() / "natives" / kOwnNatives, contents.at(std::string("/files/") + kOwnNatives)},
            {game_dir() / "mods/core.jar", contents.at("/files/core.jar")},
            {game_dir() / "mods/optional-minimap.jar", contents.at("/files/minimap.jar")},
            {games / "javaagent" / services::launcher_install::kAuthlibInjectorFileName, "agent jar"},
        };
    }

    // "percent detail" of each progress record, runs of per-file records as one "file".
    static std::vector<std::string> progress_outline(const ServeSession& s) {
        // Folding a run of per-file records into one entry keeps the outline independent of how
        // many of them arrive and in which order.
        std::vector<std::string> out;
        for (const auto& line : s.events("launcher-progress")) {
            if (line["target"] != "*") continue;
            const auto& p = line["payload"];
            std::string detail = p["detail"].is_string() ? p["detail"].get<std::string>() : "";
            // The two prefixes are the Russian for "Downloaded" and "Checked".
            bool per_file = detail.starts_with("Скачано ") || detail.starts_with("Проверено ");
            if (per_file) {
                if (out.empty() || out.back() != "file") out.push_back("file");
                continue;
            }
            // The final detail holds a duration and a temporary path, which change from run to
            // run, so a fixed word takes its place.
            if (p["stage"] == "ready") detail = "ready";
            out.push_back(std::to_string(p["percent"].get<int>()) + " " + detail);
        }
        return out;
    }

    HomeSandbox sandbox_home;
    TempDir home;
    TempDir games;
    FakeFileHost host;
    // Content by host path, from which checksums, sizes and expected files are taken. Change it
    // through add_file, or it will no longer agree with what the host serves.
    std::map<std::string, std::string> contents;
    std::string version_text;
    json assembly_files;
};

TEST_F(InstallCli, InstallsEverythingThenReusesIt) {
    ServeSession s(env(), home.path().string());
    // The id on the host is "minimap". The selection differs in letter case and has a trailing
    // space, and the mod must be installed all the same.
    auto saved = s.call(1, "save_optional_mods", {{"profile", profile()}, {"selected", {"MiniMap "}}});
    ASSERT_TRUE(saved.contains("ok")) << saved.dump();

    auto first = s.call(2, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(first.contains("ok")) << first.dump() << s.stderr_text();
    EXPECT_EQ(first["ok"]["stage"], "ready");
    EXPECT_EQ(first["ok"]["percent"], 100);
    std::string agent = (games / "javaagent" / services::launcher_install::kAuthlibInjectorFileName).string();
    // The 8 is made up of 6 assembly files (version document, client, two libraries, config, one
    // native jar), 1 game file and 1 optional mod. Only the start and the end of the text are
    // compared, since the time between them varies.
    EXPECT_TRUE(first["ok"]["detail"].get<std::string>().starts_with("Downloaded 8, reused 0, in "));
    EXPECT_TRUE(first["ok"]["detail"].get<std::string>().ends_with("s, javaagent: " + agent));

    for (const auto& [path, content] : expected_files()) EXPECT_EQ(read_file(path), content) << path;
    EXPECT_FALSE(fs::exists(data_dir() / "natives" / kOtherNatives));
    EXPECT_FALSE(fs::exists(data_dir() / "natives/natives-macos.jar"));
    // The other system's jar is not even requested, so it is left out before the download and not
    // deleted after it.
    EXPECT_EQ(host.count(std::string("/files/") + kOtherNatives), 0u);

    // The order of the steps is part of the check: the clean-up of game files at 91 comes before
    // the optional mods at 92, and the agent jar is fetched last.
    const std::vector<std::string> outline = {
        "3 Получаем манифест сборки",
        "12 Читаем описание версии Minecraft",
        "18 Проверяем и загружаем 6 файлов сборки",
        "file",
        "82 Получаем манифест игровых модов",
        "84 Проверяем и загружаем 1 игровых файлов",
        "file",
        "91 Очищаем лишние игровые файлы",
        "92 Подготавливаем javaagent",
        "92 Downloading optional mods: 1",
        "file",
        "99 Загружаем javaagent",
        "100 ready",
    };
    EXPECT_EQ(progress_outline(s), outline);

    // Unchanged: every file is verified and reused, nothing is fetched.
    auto second = s.call(3, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(second.contains("ok")) << second.dump();
    EXPECT_TRUE(second["ok"]["detail"].get<std::string>().starts_with("Downloaded 0, reused 8, in "))
        << second["ok"]["detail"];
    // The host counts over both installs, so 1 means that the second one fetched nothing.
    EXPECT_EQ(host.count("/files/client.jar"), 1u);
    EXPECT_EQ(host.count("/agent/authlib-injector.jar"), 1u);
    auto progress = s.call(4, "get_launcher_progress");
    EXPECT_EQ(progress["ok"]["stage"], "ready");
}

TEST_F(InstallCli, CorruptedContentFailsAndKeepsTheOldFile) {
    ServeSession s(env(), home.path().string());
    // The first install puts the good old file in place, which the failed update must then leave
    // alone.
    ASSERT_TRUE(s.call(1, "install_assembly", install_args(), 120s).contains("ok"));

    // A new version of one file, which the server then corrupts.
    add_file("/files/server.cfg", "motd=new");
    // The manifest will carry the checksum of "motd=new" while the host sends "motd=evil", so the
    // transfer succeeds and only the verification can fail.
    host.corrupt("/files/server.cfg", "motd=evil");
    // Built after add_file, so the entry holds the checksum of the new content. Without it the
    // installed file would still match and nothing would be fetched.
    assembly_files[1] = entry("config/server.cfg", "/files/server.cfg");
    publish_assembly();
    // Forgets the requests of the first install, so that the count below belongs to the second
    // alone.
    host.server().clear_requests();

    auto answer = s.call(2, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_EQ(answer["err"], "finalize failed path=config/server.cfg url=" + host.url("/files/server.cfg") +
                                 " reason=sha256 mismatch for config/server.cfg");
    // A wrong checksum is retried like a failed transfer: three attempts make three requests.
    EXPECT_EQ(host.count("/files/server.cfg"), 3u);
    EXPECT_EQ(read_file(data_dir() / "config/server.cfg"), "motd=hello");
    // The old file must be the only one in the folder, so the rejected downloads have left no
    // temporary file beside it.
    for (const auto& e : fs::directory_iterator(data_dir() / "config")) {
        EXPECT_EQ(e.path().filename(), "server.cfg") << "leftover " << e.path();
    }
}

TEST_F(InstallCli, APathLeavingTheFolderFailsBeforeAnyDownload) {
    add_file("/files/evil.dll", "evil");
    // Seen from the assembly's folder Main, the three ".." leave mods, Main and assembly in turn,
    // so the path would end up as game_data/evil.dll.
    assembly_files.push_back(entry("mods/../../../evil.dll", "/files/evil.dll"));
    publish_assembly();
    ServeSession s(env(), home.path().string());
    auto answer = s.call(1, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(answer.contains("err")) << answer.dump();
    EXPECT_EQ(answer["err"], "manifest path contains '..': mods/../../../evil.dll");
    // Neither this file nor the valid entries listed before it may be written: the paths are
    // checked before the first file is stored.
    EXPECT_EQ(host.count("/files/evil.dll"), 0u);
    for (const auto& e : fs::recursive_directory_iterator(games.path())) {
        // The assembly's lock file is the one file an install creates first.
        if (e.path() == games / "game_data/locks/assembly-Main.lock") continue;
        EXPECT_FALSE(e.is_regular_file()) << "written: " << e.path();
    }
    // The walk above sees only what lies inside the games folder, so the folder above it is
    // checked separately.
    EXPECT_FALSE(fs::exists(games.path().parent_path() / "evil.dll"));
}

// Names a killed or concurrent writer could leave behind.
std::vector<fs::path> leftovers_below(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".download") || name.ends_with(".unpacking") || name.ends_with(".removing")) {
            out.push_back(e.path());
        }
    }
    return out;
}

// Large, slow files in both phases, so that an install can be stopped in the
// middle of any transfer, and the bytes the host has sent to pick the moment.
class SlowInstall : public InstallCli {
protected:
    static constexpr int kBigFiles = 6;
    static constexpr std::size_t kBigSize = 512 * 1024;
    static constexpr std::size_t kCoreSize = 1024 * 1024;

    // The base constructor has already published the small install. This one adds six big files to
    // the assembly and enlarges core.jar, so both manifests are published again with the new
    // entries and checksums.
    SlowInstall() {
        for (int i = 0; i < kBigFiles; ++i) {
            std::string path = "/big/" + std::to_string(i) + ".bin";
            // Each file is filled with its own letter, A to F, so bytes that end up in the wrong
            // file show in the comparison.
            add_file(path, std::string(kBigSize, static_cast<char>('A' + i)));
            // 32 KiB every 10 ms makes 16 pieces of a 512 KiB file, about 160 ms for each
            // transfer.
            host.throttle(path, 32 * 1024, 10ms);
            auto big = entry("big/" + std::to_string(i) + ".bin", path);
            big["size"] = kBigSize;
            assembly_files.push_back(big);
            slow_paths.push_back(path);
        }
        publish_assembly();
        add_file("/files/core.jar", std::string(kCoreSize, 'k'));
        publish_game_files();
        host.throttle("/files/core.jar", 32 * 1024, 10ms);
        slow_paths.push_back("/files/core.jar");
    }

    // Read again and again while an install runs, to tell how far it has come without asking the
    // launcher.
    std::uint64_t slow_bytes_sent() {
        std::uint64_t sum = 0;
        for (const auto& path : slow_paths) sum += host.bytes_sent(path);
        return sum;
    }
    // 6 times 512 KiB plus 1 MiB is 4194304 bytes. The big files make up the first 75 percent and
    // core.jar the rest.
    static constexpr std::uint64_t kSlowTotal = kBigFiles * kBigSize + kCoreSize;

    // Every installed file (without the optional mod, which nothing selects
    // here) with its content: present and right, or (when `all` is false)
    // absent.
    void expect_files(bool all) {
        auto files = expected_files();
        // The optional mod is dropped because these tests save no selection.
        std::erase_if(files, [](const auto& f) { return f.first.filename() == "optional-minimap.jar"; });
        for (int i = 0; i < kBigFiles; ++i) {
            files.emplace_back(data_dir() / ("big/" + std::to_string(i) + ".bin"),
                               contents.at("/big/" + std::to_string(i) + ".bin"));
        }
        for (const auto& [path, content] : files) {
            // Forgives a missing file only. One that is there must have the full content even
            // after a kill.
            if (!all && !fs::exists(path)) continue;
            EXPECT_EQ(read_file(path), content) << path;
        }
    }

    std::vector<std::string> slow_paths;
};

// SIGKILL once the host has sent this share (in percent) of the slow files'
// bytes, then a clean reinstall.
class KilledInstall : public SlowInstall, public ::testing::WithParamInterface<int> {};

TEST_P(KilledInstall, LeavesOnlyWholeFilesAndReinstallsCleanly) {
    // Multiplies before dividing, as a share below 100 divided first would give 0. For 50 percent
    // the point is 2097152 bytes.
    const std::uint64_t point = kSlowTotal * static_cast<std::uint64_t>(GetParam()) / 100;
    {
        // The inner block ends the killed session before another one is started on the same
        // folders.
        ServeSession s(env(), home.path().string());
        s.send(1, "install_assembly", install_args());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (slow_bytes_sent() < point && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // The loop also ends at its deadline, so this tells a point that was reached from an
        // install that got stuck.
        ASSERT_GE(slow_bytes_sent(), point) << s.stderr_text();
        s.kill();
        // Waits for the process to end, so that nothing is still writing when the files are read.
        s.finish();
    }
    // Whatever carries a target's name is the whole, verified file.
    expect_files(false);
    // Temporary files are recorded here and not treated as an error, because a killed process
    // cannot clean up. The reinstall has to remove them, which the last check of this test
    // demands.
    RecordProperty("leftovers_after_kill", static_cast<int>(leftovers_below(games.path()).size()));

    ServeSession again(env(), home.path().string());
    auto answer = again.call(1, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump() << again.stderr_text();
    EXPECT_EQ(answer["ok"]["stage"], "ready");
    expect_files(true);
    EXPECT_EQ(leftovers_below(games.path()), std::vector<fs::path>{});
}

// Points up to 75 percent fall within the big assembly files, those from 80 on within core.jar, so
// the kill hits both phases. The last is 97 so that some bytes are still to come.
INSTANTIATE_TEST_SUITE_P(AtTwentyPoints, KilledInstall,
                         ::testing::Values(1, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85,
                                           90, 97),
                         [](const auto& info) { return std::to_string(info.param) + "_percent"; });

// Two installs of one assembly at once, in two `vellora-cli` processes or as
// two commands of one: the second waits, saying so, then reuses what the
// first verified. Every file is fetched once and ends up right.
class TwoInstalls : public SlowInstall, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoInstalls, TakeTurns) {
    // Both variants run the same steps; the parameter only decides whether the second command goes
    // to a process of its own.
    const bool one_process = GetParam();
    // The first install holds in the middle of the game files until released.
    host.throttle("/files/core.jar", kCoreSize / 2, 60s);
    // Counts how often a session has announced that it waits for another install.
    auto waiting = [](const ServeSession& s) {
        std::size_t n = 0;
        for (const auto& e : s.events("launcher-progress")) {
            n += e["target"] == "*" && e["payload"]["detail"] == "Waiting for another install of this server to finish";
        }
        return n;
    };
    auto until = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        // Evaluates the condition once more, so the result is right even if it came true just as
        // the deadline passed.
        return condition();
    };

    ServeSession first(env(), home.path().string());
    std::optional<ServeSession> other;
    // The optional stays empty in the one-process case, and no second process is started.
    if (!one_process) other.emplace(env(), home.path().string());
    ServeSession& second = one_process ? first : *other;
    first.send(1, "install_assembly", install_args());
    // Half of core.jar has been sent, so the first install is well past its start and already
    // holds the lock when the second command goes out.
    ASSERT_TRUE(until([&] { return host.bytes_sent("/files/core.jar") >= kCoreSize / 2; })) << first.stderr_text();
    second.send(2, "install_assembly", install_args());
    // Must come before the release: let go earlier, the first install could finish before the
    // second starts, and nobody would have to wait.
    ASSERT_TRUE(until([&] { return waiting(second) == 1; })) << second.stderr_text();
    host.release_stalls();

    // In one process both answers arrive in the same session and are told apart by their ids, 1
    // and 2.
    for (const json& answer : {first.answer(1, 120s), second.answer(2, 120s)}) {
        ASSERT_TRUE(answer.contains("ok")) << answer.dump();
        EXPECT_EQ(answer["ok"]["stage"], "ready");
    }
    // With one process both names refer to the same session, so its records are counted once and
    // not twice. A total of 1 also means that the first install never waited.
    EXPECT_EQ(waiting(first) + (one_process ? 0 : waiting(second)), 1u);
    expect_files(true);
    // One request for each slow file over both installs shows that the second took the first one's
    // files and did not fetch them again.
    for (const auto& path : slow_paths) EXPECT_EQ(host.count(path), 1u) << path;
    EXPECT_EQ(host.count("/agent/authlib-injector.jar"), 1u);
    EXPECT_EQ(leftovers_below(games.path()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(InProcessesOrCommands, TwoInstalls, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OneProcess" : "TwoProcesses"; });

TEST_F(InstallCli, CancelStopsTheInstallAndLeavesOnlyVerifiedFiles) {
    // Slow files, so that the cancel lands in the middle of transfers.
    for (int i = 0; i < 8; ++i) {
        std::string path = "/big/" + std::to_string(i) + ".bin";
        add_file(path, std::string(1 << 20, static_cast<char>('A' + i)));
        // 1 MiB in pieces of 32 KiB every 20 ms takes about 640 ms for each file, which leaves
        // time for the cancel to arrive.
        host.throttle(path, 32 * 1024, 20ms);
        auto big = entry("big/" + std::to_string(i) + ".bin", path);
        big["size"] = 1 << 20;
        assembly_files.push_back(big);
    }
    publish_assembly();

    ServeSession s(env(), home.path().string());
    // With nothing running a cancel changes nothing.
    EXPECT_TRUE(s.call(1, "cancel_launch")["ok"].is_null());
    s.send(2, "install_assembly", install_args());
    // A first "Downloaded" record shows that transfers are under way, so the cancel stops a
    // working install and not one that has yet to begin.
    ASSERT_TRUE(s.wait_for(
        [](const json& line) {
            return line.value("event", "") == "launcher-progress" &&
                   line["payload"]["detail"].get<std::string>().starts_with("Скачано ");
        },
        60s));
    // The cancel is answered on its own with null; the stopped install reports separately, under
    // its id 2.
    EXPECT_TRUE(s.call(3, "cancel_launch")["ok"].is_null());
    // Only guards a hang: the stop reaches every transfer within a second.
    auto answer = s.answer(2, 30s);
    // Compares the whole answer, since errKind is what lets a caller tell a cancelled install from
    // a failed one.
    EXPECT_EQ(answer, json({{"id", 2}, {"err", "cancelled"}, {"errKind", "cancelled"}}));

    // What is on disk is either absent or exactly what the manifest names.
    std::map<fs::path, std::string> wanted;
    // Maps each path an install may create to its content, so that a file found on disk can be
    // checked in both respects.
    for (const auto& [path, content] : expected_files()) wanted[path] = content;
    for (int i = 0; i < 8; ++i) {
        wanted[data_dir() / ("big/" + std::to_string(i) + ".bin")] = contents.at("/big/" + std::to_string(i) + ".bin");
    }
    int present = 0;
    for (const auto& e : fs::recursive_directory_iterator(games.path())) {
        // The lock and the verified-file index are the launcher's own.
        if (!e.is_regular_file() || e.path().extension() == ".lock" || e.path().extension() == ".index") continue;
        // An ASSERT, because at() on the next line would throw for a path that is not in the map.
        ASSERT_TRUE(wanted.count(e.path())) << "unexpected file " << e.path();
        EXPECT_EQ(read_file(e.path()), wanted.at(e.path())) << e.path();
        ++present;
    }
    EXPECT_LT(present, static_cast<int>(wanted.size())) << "the install ran to its end";
    // The progress store keeps no card for a stopped install once the UI clears it.
    EXPECT_TRUE(s.call(4, "clear_launcher_progress")["ok"].is_null());

    // The next install picks up from the verified files and completes.
    host.server().clear_requests();
    // Sent in the same session, which shows that the cancel applied to the stopped install only
    // and does not carry over to the next.
    auto again = s.call(5, "install_assembly", install_args(), 120s);
    ASSERT_TRUE(again.contains("ok")) << again.dump();
    // The launcher process must also end normally, with exit code 0, after a cancel and a full
    // install.
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace vellora::testing
