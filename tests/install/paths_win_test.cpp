// Planning and clean-up with Windows paths: a drive-letter target with "\"
// separators and non-Latin names (a profile such as C:\Users\Иван), and
// manifest paths written with either separator.
#include <gtest/gtest.h>

#include <fstream>

#include "core/error.hpp"
#include "core/sha256.hpp"
#include "services/launcher_install/cleanup.hpp"
#include "services/launcher_install/download.hpp"
#include "services/launcher_install/planning.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;

// The parsed value needs a name because begin and end must come from the same object; parsing
// twice would pair iterators of two different values.
std::vector<json> entries(const char* text) {
    auto v = json::parse(text);
    return std::vector<json>(v.begin(), v.end());
}

TEST(WindowsPaths, PlannedTargetsStayBelowADriveLetterTarget) {
    // A wide literal hands the letters to the path in its native Windows form, with no narrow
    // encoding in between.
    const fs::path target = L"C:\\Users\\Иван\\.vellora\\Главный";
    auto jobs = prepare_manifest_work_items({.name = "x"}, target, entries(R"([
        {"path": "mods\\a.jar", "url": "u", "size": 3},
        {"path": "config/Настройки.cfg", "url": "u", "size": 2},
        {"path": "resourcepacks\\Пак с пробелом.zip", "url": "u", "size": 1}])"),
                                            std::nullopt, {}, std::nullopt);
    struct Expected {
        std::string relative;
        std::wstring native;
    };
    // The relative path uses "/" whichever separator the manifest had, while the target on disk
    // uses "\". The sizes 3, 2 and 1 fall, so the largest-first order of the plan equals the order
    // of the list and the rows can be compared by index.
    const std::vector<Expected> expected = {
        {"mods/a.jar", L"C:\\Users\\Иван\\.vellora\\Главный\\mods\\a.jar"},
        {"config/Настройки.cfg", L"C:\\Users\\Иван\\.vellora\\Главный\\config\\Настройки.cfg"},
        {"resourcepacks/Пак с пробелом.zip", L"C:\\Users\\Иван\\.vellora\\Главный\\resourcepacks\\Пак с пробелом.zip"},
    };
    ASSERT_EQ(jobs.size(), expected.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].relative_path, expected[i].relative);
        // Normalizing and switching to the preferred separator makes the comparison one of
        // location, not of how the parts were joined.
        EXPECT_EQ(jobs[i].target_path.lexically_normal().make_preferred().wstring(), expected[i].native)
            << expected[i].relative;
    }
}

TEST(WindowsPaths, EscapesAreRefusedWithEitherSeparator) {
    // "C:evil.dll" has a drive but no root, so Windows would resolve it against the current
    // directory of that drive. The errors quote the path with "/", which shows that separators are
    // converted before the checks; otherwise "mods\..\..\evil.dll" would look like a single name.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"([{"path": "D:\\evil.dll", "url": "u"}])", "manifest path is not relative: D:/evil.dll"},
        {R"([{"path": "C:evil.dll", "url": "u"}])", "manifest path is not relative: C:evil.dll"},
        {R"([{"path": "\\\\server\\share\\x.dll", "url": "u"}])", "manifest path is not relative: //server/share/x.dll"},
        {R"([{"path": "mods\\..\\..\\evil.dll", "url": "u"}])", "manifest path contains '..': mods/../../evil.dll"},
    };
    for (const auto& [text, error] : cases) {
        try {
            prepare_manifest_work_items({.name = "x"}, L"C:\\games", entries(text), std::nullopt, {}, std::nullopt);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), error) << text;
        }
    }
}

// On disk: the planned files (non-Latin names included) stay, the rest of
// the managed folders goes.
TEST(WindowsPaths, CleanupKeepsPlannedFilesWithNonLatinNames) {
    testing::TempDir dir;
    const fs::path target = dir.path() / L"Главный";
    auto jobs = prepare_manifest_work_items({.name = "x"}, target, entries(R"([
        {"path": "mods\\Мод.jar", "url": "u"},
        {"path": "mods/sub/b.jar", "url": "u"},
        {"path": "config\\a.cfg", "url": "u"}])"),
                                            std::nullopt, {}, std::nullopt);
    // Creating each planned file first leaves the extras below as the only files that clean-up
    // could count.
    for (const auto& job : jobs) {
        fs::create_directories(job.target_path.parent_path());
        std::ofstream(job.target_path) << "x";
    }
    for (const wchar_t* extra : {L"mods\\лишний.jar", L"mods\\sub\\old.jar", L"config\\by-hand.cfg"}) {
        std::ofstream(target / extra) << "x";
    }
    // The empty payload brings no policy of its own, so the defaults passed here apply: clean-up
    // is on and "mods" is the one managed folder.
    auto policy = compile_manifest_policy(parse_directory_policy(json::object(), true, {"mods"}));
    // Two of the three extras lie below "mods", one of them in a subfolder, so the walk has to be
    // recursive. The third lies in "config" and is not counted.
    EXPECT_EQ(cleanup_extraneous_files(target, jobs, policy), 2u);
    for (const auto& job : jobs) EXPECT_TRUE(fs::exists(job.target_path)) << job.relative_path;
    EXPECT_FALSE(fs::exists(target / L"mods\\лишний.jar"));
    EXPECT_FALSE(fs::exists(target / L"mods\\sub\\old.jar"));
    EXPECT_TRUE(fs::exists(target / L"config\\by-hand.cfg")) << "config is not a managed folder";
}

// A name outside ASCII (Chinese and Cyrillic together): the download's
// temporary file is named after its target. Made from the name's narrow
// text, it came out as Latin letters ("æ¨¡ç»..."): MinGW's runtime reads
// narrow text back in its own locale, not as the UTF-8 path::string() gave.
TEST(WindowsPaths, DownloadsNamedOutsideAscii) {
    testing::TempDir dir;
    const fs::path target = dir.path() / L"Главный";
    auto jobs = prepare_manifest_work_items({.name = "x"}, target, entries(R"([
        {"path": "mods/模组-Мод.jar", "url": "u"}])"),
                                            std::nullopt, {}, std::nullopt);
    ASSERT_EQ(jobs.size(), 1u);
    const ManifestWorkItem& job = jobs[0];
    fs::create_directories(job.target_path.parent_path());

    const fs::path prefix = temporary_download_prefix(job);
    // With position 0, rfind can match at the very start only, which makes this a starts-with
    // check.
    EXPECT_EQ(prefix.filename().wstring().rfind(L"模组-Мод.", 0), 0u) << "the temporary file is named after its target";
    fs::path leftover = prefix;
    // += appends characters to the file name, where "/" would have made a file inside a folder of
    // that name.
    leftover += ".0123abcd.download";
    std::ofstream(leftover) << "partial";
    // Leftovers are found through the jobs, by the prefix of a job's target, so the middle part of
    // the name need not be known.
    EXPECT_EQ(remove_leftover_downloads(jobs), 1u);
    EXPECT_FALSE(fs::exists(leftover));

    // The digest is computed from the same bytes as the body, so the two agree.
    finalize_manifest_download(job.target_path, job.relative_path, sha256_hex("jar"), "jar");
    std::string body;
    std::ifstream(job.target_path) >> body;
    EXPECT_EQ(body, "jar");
    // Counts the entries of the folder: one means that the target alone is there.
    EXPECT_EQ(std::distance(fs::directory_iterator(job.target_path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
}

}  // namespace
}  // namespace vellora::services::launcher_install
