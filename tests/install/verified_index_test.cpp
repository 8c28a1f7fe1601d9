// The verified-file index through the real `vellora-cli`, against a fake
// file host and real folders: what a warm install trusts without reading,
// what it does not, and the repair ("verify": "full") that trusts nothing.
//
// Each install's own account of its work is read from its log line
// "install_assembly complete downloaded=.. reused=.. from_index=.. hashed=..
// hashed_bytes=..": from_index files were reused without a byte read,
// hashed ones were read and hashed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/file_stamp.hpp"
#include "services/launcher_install/verified_index.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using services::launcher_install::kVerifiedIndexHeader;
using services::launcher_install::VerifiedIndex;
using namespace std::chrono_literals;

struct Counters {
    std::uint64_t downloaded = 0;
    std::uint64_t from_index = 0;
    std::uint64_t hashed = 0;
    std::uint64_t hashed_bytes = 0;
};

// The numbers of the last "install_assembly complete" line of a log.
Counters counters_of(const std::string& log) {
    auto line_start = log.rfind("install_assembly complete ");
    if (line_start == std::string::npos) ADD_FAILURE() << "no completion line in:\n" << log;
    std::string line =
        line_start == std::string::npos ? "" : log.substr(line_start, log.find('\n', line_start) - line_start);
    auto number = [&](const std::string& key) -> std::uint64_t {
        auto at = line.find(" " + key + "=");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no " << key << " in " << line;
            return 0;
        }
        return std::stoull(line.substr(at + key.size() + 2));
    };
    return {number("downloaded"), number("from_index"), number("hashed"), number("hashed_bytes")};
}

// Waits until the file-system clock has moved past `ns`: what the test
// writes next then has a later change time than what it wrote before, as
// it would after any real pause.
void wait_for_clock_after(const fs::path& folder, std::int64_t ns) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    fs::path probe = folder / "clock-probe";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ofstream(probe) << "tick";
        auto stamp = platform::regular_file_stamp(probe);
        if (stamp && stamp->changed_ns > ns) break;
        std::this_thread::sleep_for(1ms);
    }
    fs::remove(probe);
}

// Its helpers are public: the table's cases are plain functions of it.
class IndexedInstall : public ::testing::Test {
public:
    // Four checksummed files in both folders of the assembly; the one the
    // cases change is "libs/lib.jar".
    IndexedInstall() {
        host.add("/agent/authlib-injector.jar", "agent jar");
        host.add_json("/api/optional-mods", json::array());
        add_file("/files/lib.jar", "libs/lib.jar", patterned(200000, 'l'));
        add_file("/files/server.cfg", "config/server.cfg", "motd=hello");
        add_file("/files/natives.bin", "natives/natives.bin", patterned(30000, 'n'));
        host.add_json("/assembly/manifest.json", {{"payload", {{"files", assembly_files}}}});
        add_file("/files/core.jar", "", patterned(80000, 'k'));
        host.add_json("/builds/main/game/manifest.vlr",
                      {{"payload",
                        {{"files", json::array({{{"path", "mods/core.jar"},
                                                 {"url", host.url("/files/core.jar")},
                                                 {"sha256", FakeFileHost::sha256(contents["/files/core.jar"])}}})}}}});
    }

    static std::string patterned(std::size_t size, char seed) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 13);
        return out;
    }
    void add_file(const std::string& url_path, const std::string& relative, std::string content) {
        contents[url_path] = content;
        if (!relative.empty()) {
            assembly_files.push_back({{"path", relative},
                                      {"url", host.url(url_path)},
                                      {"sha256", FakeFileHost::sha256(content)},
                                      {"size", content.size()}});
        }
        host.add(url_path, std::move(content));
    }

    json install_args(const json& extra = json::object()) const {
        json profile = {{"name", "Main"},
                        {"loader", "vanilla"},
                        {"manifestUrl", host.url("/assembly/manifest.json")},
                        {"buildUrl", host.url("/builds/main/")}};
        json args = {{"profile", profile}, {"gameDirectory", games.path().string()}};
        args.update(extra);
        return args;
    }
    Env env() const {
        return {{"HOME", home.home().string()},
                {"DISCORD_CLIENT_ID", ""},
                {"OPTIONAL_MODS_URL", host.url("/api/optional-mods")},
                {"AUTHLIB_INJECTOR_URL", host.url("/agent/authlib-injector.jar")},
                {"AUTHLIB_INJECTOR_SHA256", ""}};
    }

    // One install in its own process; fails the test unless it succeeds.
    Counters install(const json& extra = json::object()) {
        auto run = run_cli({"invoke", "install_assembly", install_args(extra).dump()}, env(), home.home().string());
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        EXPECT_TRUE(run.out.starts_with("{\"ok\":")) << run.out;
        return counters_of(run.err);
    }
    // The first install fetches everything. A file whose change time falls
    // in the very clock tick in which the index was written is hashed once
    // more by the next install (the index cannot vouch for it); after that
    // second install every entry is trusted.
    void install_and_settle() {
        Counters cold = install();
        ASSERT_EQ(cold.downloaded, kFiles);
        Counters settle = install();
        ASSERT_EQ(settle.downloaded, 0u);
        ASSERT_EQ(settle.from_index + settle.hashed, kFiles);
    }

    fs::path data_dir() const { return games / "game_data/assembly/Main"; }
    fs::path target() const { return data_dir() / "libs/lib.jar"; }
    fs::path index_file() const { return games / "game_data/verified/assembly-Main.index"; }
    // Every installed file and what it must hold.
    std::vector<std::pair<fs::path, std::string>> expected_files() const {
        return {{target(), contents.at("/files/lib.jar")},
                {data_dir() / "config/server.cfg", contents.at("/files/server.cfg")},
                {data_dir() / "natives/natives.bin", contents.at("/files/natives.bin")},
                {games / "game/assembly/Main/mods/core.jar", contents.at("/files/core.jar")}};
    }
    std::uint64_t total_bytes() const {
        std::uint64_t sum = 0;
        for (const auto& [path, content] : expected_files()) sum += content.size();
        return sum;
    }
    void expect_every_file_right() const {
        for (const auto& [path, content] : expected_files()) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
            EXPECT_EQ(read_file(path), content) << path;
        }
    }
    // Every file is in the index with its checksum and its stamp as it lies now.
    void expect_index_matches_the_files() const {
        auto entries = VerifiedIndex::parse(read_file(index_file()));
        ASSERT_TRUE(entries.has_value()) << read_file(index_file());
        EXPECT_EQ(entries->size(), kFiles);
        for (const auto& [path, content] : expected_files()) {
            auto key = path.lexically_relative(games.path()).generic_string();
            ASSERT_TRUE(entries->contains(key)) << key;
            auto stamp = platform::regular_file_stamp(path);
            ASSERT_TRUE(stamp.has_value()) << path;
            VerifiedIndex::Entry wanted{.sha256 = FakeFileHost::sha256(content), .stamp = *stamp};
            EXPECT_EQ(entries->at(key), wanted) << key;
        }
    }

    // Wrong content of the right size, with the modification time put back.
    void rewrite_keeping_size_and_time() {
        const auto size_before = fs::file_size(target());
        const auto time_before = fs::last_write_time(target());
        std::string wrong = patterned(contents.at("/files/lib.jar").size(), 'X');
        std::ofstream(target(), std::ios::binary | std::ios::trunc) << wrong;
        fs::last_write_time(target(), time_before);
        ASSERT_EQ(fs::file_size(target()), size_before);
        ASSERT_EQ(fs::last_write_time(target()), time_before);
    }
    // The index as the launcher would write it if the changed file were
    // right: every entry vouches for the file as it lies now. Written after
    // the file-system clock has moved on, so that no entry is too recent to
    // be trusted.
    std::string forged_index() {
        auto entries = VerifiedIndex::parse(read_file(index_file()));
        EXPECT_TRUE(entries.has_value());
        if (!entries) return "";
        std::int64_t newest = 0;
        for (auto& [key, entry] : *entries) {
            auto stamp = platform::regular_file_stamp(games / key);
            EXPECT_TRUE(stamp.has_value()) << key;
            if (!stamp) continue;
            entry.stamp = *stamp;
            newest = std::max(newest, stamp->changed_ns);
        }
        wait_for_clock_after(games.path(), newest);
        return VerifiedIndex::serialize(*entries);
    }
    void write_index(const std::string& text) {
        std::ofstream(index_file(), std::ios::binary | std::ios::trunc) << text;
    }

    static constexpr std::uint64_t kFiles = 4;
    HomeSandbox home;
    TempDir games;
    TempDir elsewhere;
    FakeFileHost host;
    std::map<std::string, std::string> contents;
    json assembly_files = json::array();
};

// A change made behind the launcher's back after an install, and how the
// next install must find it.
struct BehindTheBack {
    const char* name;
    void (*change)(IndexedInstall&);
    bool refetched;      // the file is downloaded again (else hashed and kept)
    bool index_trusted;  // the other files still come from the index
};

void PrintTo(const BehindTheBack& c, std::ostream* os) { *os << c.name; }

class ChangedBehindTheBack : public IndexedInstall, public ::testing::WithParamInterface<BehindTheBack> {};

const std::vector<BehindTheBack> kChanges = {
    // The change time moves with the write and cannot be put back, so the
    // restored modification time does not hide it.
    {"ContentRewrittenWithTimeRestored", [](IndexedInstall& t) { t.rewrite_keeping_size_and_time(); }, true, true},
    {"Truncated", [](IndexedInstall& t) { fs::resize_file(t.target(), 1000); }, true, true},
    // A link is replaced by the file itself, and what it points to is left alone.
    {"ReplacedByALinkToARightCopy",
     [](IndexedInstall& t) {
         auto copy = t.elsewhere.write("lib.jar", t.contents.at("/files/lib.jar"));
         fs::remove(t.target());
         fs::create_symlink(copy, t.target());
     },
     true, true},
    // The content is untouched, so the file is read, found right and kept.
    {"PermissionsChanged",
     [](IndexedInstall& t) {
         fs::permissions(t.target(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     false, true},
    // An index with junk at its end is not read at all: here it would
    // otherwise vouch for the rewritten file.
    {"IndexWithGarbageBytes",
     [](IndexedInstall& t) {
         t.rewrite_keeping_size_and_time();
         const char junk[] = "\0\xff\xfe garbage \x01\x02";
         t.write_index(t.forged_index() + std::string(junk, sizeof(junk) - 1));
     },
     true, false},
    {"IndexOfAnotherFormatVersion",
     [](IndexedInstall& t) {
         t.rewrite_keeping_size_and_time();
         std::string text = t.forged_index();
         ASSERT_TRUE(text.starts_with(kVerifiedIndexHeader));
         text.replace(0, kVerifiedIndexHeader.size(), "vellora-verified-files 2");
         t.write_index(text);
     },
     true, false},
    {"Deleted", [](IndexedInstall& t) { fs::remove(t.target()); }, true, true},
};

TEST_P(ChangedBehindTheBack, IsCaughtByTheNextInstall) {
    const BehindTheBack& c = GetParam();
#ifdef _WIN32
    if (c.name == std::string("ReplacedByALinkToARightCopy")) GTEST_SKIP() << "MinGW-w64's C++ library makes no links";
#endif
    install_and_settle();
    const std::size_t fetched = host.count("/files/lib.jar");
    c.change(*this);

    Counters next = install();
    EXPECT_EQ(host.count("/files/lib.jar"), fetched + (c.refetched ? 1 : 0));
    EXPECT_EQ(next.downloaded, c.refetched ? 1u : 0u);
    EXPECT_EQ(next.from_index, c.index_trusted ? kFiles - 1 : 0u);
    EXPECT_EQ(next.downloaded + next.from_index + next.hashed, kFiles);
    expect_every_file_right();
    // The repaired file is recorded as it now lies.
    expect_index_matches_the_files();
    // What a link pointed to is not the launcher's to write.
    if (fs::exists(elsewhere / "lib.jar")) {
        EXPECT_EQ(read_file(elsewhere / "lib.jar"), contents.at("/files/lib.jar"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedBehindTheBack, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexedInstall, AnUnchangedReinstallReadsNoFile) {
    install_and_settle();
    expect_index_matches_the_files();
    Counters again = install();
    EXPECT_EQ(again.downloaded, 0u);
    EXPECT_EQ(again.from_index, kFiles);
    EXPECT_EQ(again.hashed, 0u);
    EXPECT_EQ(again.hashed_bytes, 0u);
}

// The index is trusted: an entry that matches the file's stamp is taken
// unread, so one that lies (here forged) hides a change from a normal
// install. The repair reads every file whatever the index says, puts the
// file right and writes the index anew.
TEST_F(IndexedInstall, VerifyFullHashesEveryFileAndRepairs) {
    install_and_settle();
    rewrite_keeping_size_and_time();
    write_index(forged_index());

    Counters trusting = install();
    EXPECT_EQ(trusting.from_index, kFiles);
    EXPECT_NE(read_file(target()), contents.at("/files/lib.jar"));

    const auto old_index = platform::regular_file_stamp(index_file());
    Counters full = install({{"verify", "full"}});
    EXPECT_EQ(full.from_index, 0u);
    EXPECT_EQ(full.downloaded, 1u);
    EXPECT_EQ(full.hashed, kFiles - 1);
    EXPECT_EQ(full.hashed_bytes, total_bytes() - contents.at("/files/lib.jar").size());
    expect_every_file_right();
    ASSERT_TRUE(old_index.has_value());
    EXPECT_NE(platform::regular_file_stamp(index_file())->file, old_index->file) << "the index was not written anew";
    expect_index_matches_the_files();

    // With nothing to repair it still reads every byte.
    Counters again = install({{"verify", "full"}});
    EXPECT_EQ(again.downloaded, 0u);
    EXPECT_EQ(again.hashed, kFiles);
    EXPECT_EQ(again.hashed_bytes, total_bytes());
}

TEST_F(IndexedInstall, AnUnknownVerifyModeIsRefusedBeforeAnyWork) {
    for (const json& mode : {json("fast"), json("FULL"), json(true)}) {
        auto run = run_cli({"invoke", "install_assembly", install_args({{"verify", mode}}).dump()}, env(),
                           home.home().string());
        EXPECT_EQ(run.exit_code, 1) << mode;
        std::string reason = mode.is_string() ? "unknown verify mode \\\"" + mode.get<std::string>() +
                                                    "\\\", expected \\\"full\\\""
                                              : "invalid type: expected a string";
        EXPECT_EQ(run.out, "{\"err\":\"invalid args `verify` for command `install_assembly`: " + reason + "\"}\n")
            << mode;
    }
    EXPECT_EQ(host.count("/assembly/manifest.json"), 0u);
    EXPECT_FALSE(fs::exists(games / "game_data"));
}

}  // namespace
}  // namespace vellora::testing
