/*
 * Checks the two ways old files leave a game folder, on real temporary directories.
 * cleanup_extraneous_files walks the managed folders, or the whole target when none are named, and
 * removes what neither the job list nor the directory policy protects. remove_leftover_downloads
 * goes by the jobs instead and takes only files named like their temporary downloads. Both return
 * the number of files removed.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/launcher_install/cleanup.hpp"
#include "services/launcher_install/download.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;

// Nothing is downloaded in these tests, so the URL is a dummy and only the paths matter.
ManifestWorkItem planned(const fs::path& target, const std::string& rel) {
    return {.relative_path = rel, .target_path = target / rel, .url = "u", .sha256 = "", .size = 0};
}

TEST(Cleanup, RemovesUnplannedFilesBelowManagedFolders) {
    testing::TempDir dir;
    const auto& t = dir.path();
    for (const char* f : {"mods/a.jar", "mods/by-hand.jar", "mods/keep/me.jar", "mods/old/sub/x.jar",
                          "mods/a.1234abcd.download", "mods/readme.txt", "config/c.cfg"}) {
        dir.write(f, "x");
    }
    // Stands outside the target and is reached only through the links below; losing precious.jar
    // would mean that the walk had followed one.
    testing::TempDir outside;
    outside.write("precious.jar", "x");
#ifndef _WIN32  // MinGW-w64's C++ library makes no symbolic links
    fs::create_directory_symlink(outside.path(), t / "mods/linked");
    fs::create_symlink(outside / "precious.jar", t / "mods/link.jar");
#endif

    // The managed folder is mods, so config/c.cfg is out of reach. A preserve pattern and a
    // blacklist pattern both shield files from removal here, which is why readme.txt stays
    // although no job plans it.
    auto policy = compile_manifest_policy(parse_directory_policy(
        json::parse(R"({"directory_policy": {"preserve": ["mods/keep/**"], "blacklist": ["*.txt"]}})"), true,
        {"mods"}));
    auto removed = cleanup_extraneous_files(t, {planned(t, "mods/a.jar")}, policy);
    // by-hand.jar, old/sub/x.jar and the .download file make three. The emptied folders old and
    // old/sub go too but are not counted, and the links are left alone.
    EXPECT_EQ(removed, 3u);
    for (const char* kept : {"mods/a.jar", "mods/keep/me.jar", "mods/readme.txt", "config/c.cfg"}) {
        EXPECT_TRUE(fs::exists(t / kept)) << kept;
    }
    for (const char* gone : {"mods/by-hand.jar", "mods/old", "mods/a.1234abcd.download"}) {
        // symlink_status does not follow links, so a link left behind with a missing target would
        // still be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(t / gone))) << gone;
    }
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(t / "mods/linked"));
    EXPECT_TRUE(fs::is_symlink(t / "mods/link.jar"));
#endif
    EXPECT_TRUE(fs::exists(outside / "precious.jar"));
}

TEST(Cleanup, LeftoverDownloadsOfTheJobsAreRemovedAndNothingElse) {
    testing::TempDir dir;
    const auto& t = dir.path();
    const std::vector<ManifestWorkItem> jobs{planned(t, "mods/a.jar"), planned(t, "cfg/b.json")};
    const std::string a = temporary_download_prefix(jobs[0]).filename().string();
    const std::string b = temporary_download_prefix(jobs[1]).filename().string();
    const std::vector<std::string> leftovers{"mods/" + a + ".0badf00d.download", "mods/" + a + ".download",
                                             "cfg/" + b + ".12345678.download"};
    // Each name breaks one condition: no temporary suffix, eight characters that are not all
    // hexadecimal, a prefix of no job, another ending, or a folder in which no job has its target.
    const std::vector<std::string> kept{"mods/a.jar", "mods/" + a + ".nothex!!.download", "mods/other.download",
                                        "mods/" + a + ".0badf00d.part", "cfg/b.json", "elsewhere/" + a + ".0badf00d.download"};
    for (const auto& f : leftovers) dir.write(f, "x");
    for (const auto& f : kept) dir.write(f, "x");
    fs::create_directory(t / ("mods/" + a + ".deadbeef.download"));  // not a file: not ours

    EXPECT_EQ(remove_leftover_downloads(jobs), 3u);
    for (const auto& f : leftovers) EXPECT_FALSE(fs::exists(t / f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(t / f)) << f;
    // A job whose folder does not exist yet counts as zero leftovers and is not an error.
    EXPECT_EQ(remove_leftover_downloads({planned(t, "missing/folder.jar")}), 0u);
}

TEST(Cleanup, WithoutManagedFoldersWalksTheTargetAndKeepsTheRoot) {
    testing::TempDir dir;
    dir.write("sub/x.bin", "x");
    // With no jobs and an empty policy every file is unplanned, so x.bin goes and its emptied
    // folder with it, but never the target itself.
    auto removed = cleanup_extraneous_files(dir.path(), {}, compile_manifest_policy({}));
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(fs::exists(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "sub"));
    // A managed folder that does not exist is fine.
    ManifestDirectoryPolicy missing;
    missing.managed = {"nothing-here"};
    EXPECT_EQ(cleanup_extraneous_files(dir.path(), {}, compile_manifest_policy(missing)), 0u);
}

// A managed folder that climbs out of the target is an error, not a folder to skip, and the
// message quotes it as written.
TEST(Cleanup, RejectsManagedFoldersOutsideTheTarget) {
    testing::TempDir dir;
    ManifestDirectoryPolicy policy;
    policy.managed = {"../other"};
    try {
        cleanup_extraneous_files(dir.path(), {}, compile_manifest_policy(policy));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "manifest path contains '..': ../other");
    }
}

}  // namespace
}  // namespace vellora::services::launcher_install
