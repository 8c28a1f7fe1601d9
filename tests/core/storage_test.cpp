// The application directory, its JSON files and the launcher log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>

#include "models/records.hpp"
#include "storage/log.hpp"
#include "storage/log_secrets.hpp"
#include "storage/storage.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::storage {
namespace {

using testing::HomeSandbox;
using testing::read_file;

TEST(Storage, AppDirIsCreatedUnderHome) {
    HomeSandbox home;
    EXPECT_EQ(app_dir(), home.app_dir());
    EXPECT_TRUE(std::filesystem::is_directory(home.app_dir()));
}

TEST(Storage, ReadJsonMissingIsAbsentAndBadContentIsAnError) {
    HomeSandbox home;
    EXPECT_FALSE(read_json<models::LauncherSettings>("settings.json"));
    std::filesystem::create_directories(home.app_dir());
    for (const char* content : {"", "{not json", "[1,2"}) {
        std::ofstream(home.app_dir() / "settings.json") << content;
        EXPECT_THROW(read_json<models::LauncherSettings>("settings.json"), Error) << content;
    }
}

TEST(Storage, WriteJsonIsPrettyAndReadsBack) {
    HomeSandbox home;
    models::LauncherSettings s;
    s.ram_mb = 6144;
    write_json("settings.json", s);
    auto text = read_file(home.app_dir() / "settings.json");
    EXPECT_TRUE(text.starts_with("{\n  \"language\": \"ru\",\n"));
    EXPECT_FALSE(text.ends_with("\n"));
    EXPECT_EQ(read_json<models::LauncherSettings>("settings.json"), s);
}

TEST(Storage, WriteJsonReplacesAtomicallyAndLeavesNoTemporaryFiles) {
    HomeSandbox home;
    write_json("gml_auth.json", models::GmlCredentials{"a", "b"});
#ifndef _WIN32  // POSIX modes; on Windows the profile's access list applies
    struct stat created{};
    ::stat((home.app_dir() / "gml_auth.json").c_str(), &created);
    EXPECT_EQ(created.st_mode & 0777, 0600u);  // account data is private to its owner
    ::chmod((home.app_dir() / "gml_auth.json").c_str(), 0640);
#endif
    write_json("gml_auth.json", models::GmlCredentials{"c", "d"});
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home.app_dir())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"gml_auth.json"});
#ifndef _WIN32
    struct stat st{};
    ::stat((home.app_dir() / "gml_auth.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a replaced file is made private too
#endif
    EXPECT_EQ(read_json<models::GmlCredentials>("gml_auth.json")->login, "c");
}

TEST(Storage, FailedWriteKeepsTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "made to fail with a POSIX directory mode";
#else
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
    HomeSandbox home;
    write_json("settings.json", models::LauncherSettings{});
    auto before = read_file(home.app_dir() / "settings.json");
    ::chmod(home.app_dir().c_str(), 0500);
    models::LauncherSettings other;
    other.language = "en";
    EXPECT_THROW(write_json("settings.json", other), Error);
    ::chmod(home.app_dir().c_str(), 0700);
    EXPECT_EQ(read_file(home.app_dir() / "settings.json"), before);
#endif
}

TEST(Storage, WriteIntoUnwritablePathFailsWithoutTouchingTarget) {
    testing::TempDir dir;
    auto target = dir / "missing-folder/file.json";
    EXPECT_THROW(write_file_atomically(target, "x"), Error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Keys and manifests are written into folders other users may write to:
// nothing they plant under a name the writer could pick (the old
// "<target>.<pid>.<n>.tmp" names included) is followed or written to, and the
// target ends up a regular file with the mode asked for.
TEST(Storage, AtomicWriteNeverWritesThroughAPlantedName) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    namespace fs = std::filesystem;
    auto mode = [](const fs::path& path) {
        struct stat st{};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    struct Case {
        const char* name;
        enum { None, File, LinkToTheirs } before;  // what the target is beforehand
        unsigned new_file_mode;
        bool keep_existing_mode;
        unsigned expected_mode;
    };
    const std::vector<Case> cases = {
        {"new key", Case::None, 0600, true, 0600},
        {"replaced file keeps its mode", Case::File, 0600, true, 0640},
        {"replaced file made private", Case::File, 0600, false, 0600},
        {"new manifest", Case::None, 0644, true, 0644},
        {"target is a planted link", Case::LinkToTheirs, 0600, true, 0600},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        auto theirs = dir.write("theirs.txt", "their own text");
        ::chmod(theirs.c_str(), 0664);
        auto target = dir / "new.key";
        if (c.before == Case::File) {
            dir.write("new.key", "old key");
            ::chmod(target.c_str(), 0640);
        } else if (c.before == Case::LinkToTheirs) {
            fs::create_symlink(theirs, target);
        }
        std::vector<fs::path> planted;
        for (int n = 0; n < 1000; ++n) {
            planted.push_back(dir / fmt::format("new.key.{}.{}.tmp", ::getpid(), n));
            fs::create_symlink(theirs, planted.back());
        }

        write_file_atomically(target, "-----BEGIN PRIVATE KEY-----", c.new_file_mode, c.keep_existing_mode);

        EXPECT_EQ(read_file(theirs), "their own text") << c.name;
        EXPECT_EQ(mode(theirs), 0664u) << c.name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.name;
        EXPECT_EQ(mode(target), c.expected_mode) << c.name;
        EXPECT_EQ(read_file(target), "-----BEGIN PRIVATE KEY-----") << c.name;
        for (const auto& link : planted) fs::remove(link);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"new.key", "theirs.txt"})) << c.name << ": a temporary file is left";
    }
#endif
}

// A write that fails keeps what was there and leaves no temporary file, also
// when it fails after the temporary file was written.
TEST(Storage, FailedAtomicWriteLeavesTheFolderAsItWas) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<fs::path(const testing::TempDir&)> prepare;  // returns the target
        bool needs_modes;
    };
    const std::vector<Case> cases = {
        {"missing folder", [](const testing::TempDir& dir) { return dir / "missing/file.json"; }, false},
        {"read-only folder",
         [](const testing::TempDir& dir) {
             auto target = dir.write("ro/file.json", "old");
             fs::permissions(target.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
             return target;
         },
         true},
        {"target is a folder",
         [](const testing::TempDir& dir) {
             dir.write("file.json/inside", "old");
             return dir / "file.json";
         },
         false},
    };
    auto listing = [](const fs::path& root) {
        std::vector<std::string> out;
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
            out.push_back(fs::relative(it->path(), root).generic_string() +
                          (it->is_regular_file() ? "=" + read_file(it->path()) : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const auto& c : cases) {
#ifndef _WIN32
        if (c.needs_modes && ::geteuid() == 0) continue;  // root ignores directory permissions
#else
        if (c.needs_modes) continue;  // made to fail with a POSIX directory mode
#endif
        testing::TempDir dir;
        auto target = c.prepare(dir);
        auto before = listing(dir.path());
        try {
            write_file_atomically(target, "new", 0600);
            ADD_FAILURE() << c.name << ": written";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "failed to write " + target.string()) << c.name;
            EXPECT_GE(e.chain().size(), 2u) << c.name << ": the system's reason is kept";
        }
        std::error_code ec;
        fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
        EXPECT_EQ(listing(dir.path()), before) << c.name;
    }
}

TEST(Storage, DeleteFileOfMissingFileSucceeds) {
    HomeSandbox home;
    EXPECT_NO_THROW(delete_file("session.json"));
    write_json("session.json", models::AuthSession{"t", std::nullopt, 1, std::nullopt});
    delete_file("session.json");
    EXPECT_FALSE(std::filesystem::exists(home.app_dir() / "session.json"));
}

TEST(Storage, AppDirThatCannotBeCreatedFails) {
    testing::TempDir dir;
    auto blocker = dir.write("home-is-a-file", "");
    testing::EnvGuard home("HOME", blocker.string());
    try {
        app_dir();
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "failed to create config dir");
        EXPECT_GE(e.chain().size(), 2u);
    }
}

// The application directory holds tokens, a password and a log with the
// player's e-mail and hardware id: 0700, its files 0600, also when an earlier
// version left them readable by everyone.
TEST(Storage, TheApplicationDirectoryIsPrivate) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX modes; on Windows the profile's access list applies";
#else
    namespace fs = std::filesystem;
    auto mode = [](const fs::path& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    struct Case {
        const char* name;
        unsigned dir_mode;                  // 0: no directory yet
        std::vector<std::string> wide;      // files left 0644 beforehand
        std::function<void()> use;          // what the launcher does next
    };
    const std::vector<Case> cases = {
        {"new", 0, {}, [] { log_debug("first line"); write_json("settings.json", models::LauncherSettings{}); }},
        {"left wide by an earlier version", 0755, {"launcher.log", "session.json", "data.key", "optional_mods_x.json"},
         [] { app_dir(); }},
        {"wide log in a private directory", 0700, {"launcher.log"}, [] { log_debug("more"); }},
        {"wide file read", 0700, {"settings.json"}, [] { read_json_value("settings.json"); }},
        {"wide file replaced", 0700, {"profile.json"}, [] { write_json_value("profile.json", ordered_json::object()); }},
    };
    for (const auto& c : cases) {
        HomeSandbox home;
        if (c.dir_mode) {
            fs::create_directories(home.app_dir());
            ::chmod(home.app_dir().c_str(), c.dir_mode);
            for (const auto& name : c.wide) {
                std::ofstream(home.app_dir() / name) << "{}";
                ::chmod((home.app_dir() / name).c_str(), 0644);
            }
        }
        c.use();
        EXPECT_EQ(mode(home.app_dir()), 0700u) << c.name;
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(home.app_dir())) {
            EXPECT_EQ(mode(entry.path()), 0600u) << c.name << ": " << entry.path().filename();
            ++files;
        }
        EXPECT_GE(files, std::max<std::size_t>(c.wide.size(), 1)) << c.name;
    }
#endif
}

TEST(Log, LinesAreTaggedAndAppended) {
    HomeSandbox home;
    log_debug("plain message");
    log_debug("  [launcher.api] already tagged");
    log_debug("first\nsecond");
    EXPECT_EQ(read_file(home.app_dir() / "launcher.log"),
              "[launcher.service] plain message\n  [launcher.api] already tagged\n[launcher.service] first\nsecond\n");
}

// A secret the launcher has learnt never reaches the log file or the UI,
// even inside a longer line such as the game's own session line.
TEST(Log, KnownSecretsAreMaskedInEveryLine) {
    HomeSandbox home;
    auto shell = std::make_shared<testing::RecordingShell>();
    set_log_emitter(shell);
    add_log_secret("  game-tok.9f3e  ");
    add_log_secret("game-tok.9f3e-refresh");
    add_log_secret("ab");  // too short to tell apart
    log_debug("[minecraft.stdout] (Session ID is token:game-tok.9f3e:uuid-1)");
    log_debug("refresh=game-tok.9f3e-refresh ab");
    clear_log_emitter();
    const std::string expected[] = {"[minecraft.stdout] (Session ID is token:[redacted]:uuid-1)",
                                    "[launcher.service] refresh=[redacted] ab"};
    EXPECT_EQ(read_file(home.app_dir() / "launcher.log"), expected[0] + "\n" + expected[1] + "\n");
    EXPECT_EQ(shell->payloads(kLogEvent), (std::vector<ordered_json>{expected[0], expected[1]}));
}

TEST(Log, UnwritableLogIsSkippedSilently) {
    testing::TempDir dir;
    auto blocker = dir.write("file", "");
    testing::EnvGuard home("HOME", blocker.string());
    EXPECT_NO_THROW(log_debug("nowhere to go"));
    EXPECT_THROW(append_log_line("x"), Error);
}

}  // namespace
}  // namespace vellora::storage
