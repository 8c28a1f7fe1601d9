// The application directory, its JSON files and the launcher log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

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
