/*
 * Checks how raw manifest entries become a sorted list of download jobs. A platform filter thins
 * the entries by words in their paths; planning then cleans each path, cuts the build or root
 * prefix, applies policy and player rules, drops duplicates and sorts. Planning has two faces that
 * must agree: one gives a verdict per entry, the other returns jobs or throws the first failure.
 * Optional mods take a more lenient route that skips unusable files but still refuses paths that
 * climb out.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/launcher_install/planning.hpp"
#include "services/launcher_manifest/platform_filter.hpp"
#include "support/planning_cases.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::launcher_install {
namespace {

using launcher_manifest::filter_files_for_current_platform;
using launcher_manifest::is_platform_specific_file_needed;

TEST(PlatformWords, DecideWhichFilesWindowsX64Needs) {
    struct Case {
        const char* path;
        bool needed;
    };
    // A path without platform words is needed, the empty one included. A foreign system or
    // processor rules a file out: "natives-windows-arm64.jar" fails on its processor although the
    // system fits. "x86" alone means another processor, but "x86_64" and "x86-64" mean ours, so
    // the longer words must not be mistaken for the short one. Our own processor outweighs a
    // foreign one, as "lib-arm-x64.dll" shows. "linux_helper.dll" stays, so "linux" at the start
    // of a name is not enough by itself.
    const std::vector<Case> cases = {
        {"natives-windows-arm64.jar", false}, {"natives-linux.jar", false},
        {"natives-macos.jar", false},         {"natives-windows-x86.jar", false},
        {"natives-windows.jar", true},        {"natives-windows-x86_64.jar", true},
        {"tool-x86-64.dll", true},            {"config.json", true},
        {"linux_helper.dll", true},           {"lwjgl-natives-osx-arm64.jar", false},
        {"natives-windows-arm-64.jar", false}, {"lib-armv7.so", false},
        {"lib-arm-x64.dll", true},            {"", true},
        {"natives-win32-i686.dll", false},    {"natives-win64.dll", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_platform_specific_file_needed(c.path, Platform::windows_x64()), c.needed) << c.path;
    }
}

TEST(PlatformWords, LinuxIsOurOsOnLinux) {
    struct Case {
        const char* path;
        bool needed;
    };
    // The system words swap sides, the processor words do not: plain "x86" and "aarch64" are still
    // foreign here.
    const std::vector<Case> cases = {
        {"natives-linux.jar", true},         {"natives-windows.jar", false},  {"natives-macos.jar", false},
        {"natives-linux-aarch64.jar", false}, {"natives-linux-x86_64.jar", true}, {"config.json", true},
        {"natives-linux-x86.jar", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_platform_specific_file_needed(c.path, Platform::linux_x64()), c.needed) << c.path;
    }
}

TEST(PlatformWords, FilterKeepsObjectsInOrder) {
    // The number and the Linux file go. Entries with a blank or absent path stay, so the filter
    // does not hide them from planning, which reports them as errors.
    std::vector<json> entries = {json::parse(R"({"path": "a-linux.jar"})"), json(3),
                                 json::parse(R"({"path": "  "})"), json::parse(R"({"url": "x"})"),
                                 json::parse(R"({"path": "b-windows.jar"})")};
    auto kept = filter_files_for_current_platform(entries, Platform::windows_x64());
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0]["path"], "  ");
    EXPECT_EQ(kept[2]["path"], "b-windows.jar");
}

TEST(SanitizeRelativePath, AcceptsRelativePathsAndRejectsEscapes) {
    struct Case {
        const char* input;
        const char* result;  // nullptr: fails with `error`
        const char* error;
    };
    // Parts are judged after "\" has become "/". Of the parts made up of dots and blanks, those
    // with at most one dot are skipped, and those with two or more count as "..": "mods/. /a.jar"
    // loses its middle part, while "mods/. ./evil.dll" is refused. Dots within a longer name, as
    // in "a..b.jar", are plain characters.
    const std::vector<Case> cases = {
        {"mods/a.jar", "mods/a.jar", nullptr},
        {" mods\\sub\\a.jar ", "mods/sub/a.jar", nullptr},
        {"./mods//./a.jar", "mods/a.jar", nullptr},
        {"mods/../../evil.dll", nullptr, "manifest path contains '..': mods/../../evil.dll"},
        {"..", nullptr, "manifest path contains '..': .."},
        {"C:/x.dll", nullptr, "manifest path is not relative: C:/x.dll"},
        {"c:x.dll", nullptr, "manifest path is not relative: c:x.dll"},
        {"\\\\server\\share\\x.dll", nullptr, "manifest path is not relative: //server/share/x.dll"},
        {"/etc/passwd", nullptr, "manifest path is not relative: /etc/passwd"},
        {"./.", nullptr, "manifest path is empty after normalization: ./."},
        // A blank last part once left "a/" (a folder, not a file).
        {"config/ /.", "config", nullptr},
        {"mods/ /a.jar", "mods/a.jar", nullptr},
        {"mods/. /a.jar", "mods/a.jar", nullptr},
        {"mods/.hidden/a..b.jar", "mods/.hidden/a..b.jar", nullptr},
        // Windows reads these as "..".
        {"mods/.. /evil.dll", nullptr, "manifest path contains '..': mods/.. /evil.dll"},
        {"mods/.../evil.dll", nullptr, "manifest path contains '..': mods/.../evil.dll"},
        {"mods/. ./evil.dll", nullptr, "manifest path contains '..': mods/. ./evil.dll"},
    };
    for (const auto& c : cases) {
        if (c.result) {
            EXPECT_EQ(sanitize_relative_path(c.input), c.result);
            continue;
        }
        // The call must throw; returning normally would otherwise look like success.
        try {
            sanitize_relative_path(c.input);
            ADD_FAILURE() << c.input;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// Keeps the order of the jobs, so that callers can check the sorting as well as the content.
std::vector<std::string> planned_paths(const std::vector<ManifestWorkItem>& jobs) {
    std::vector<std::string> out;
    for (const auto& j : jobs) out.push_back(j.relative_path);
    return out;
}

std::vector<json> entries(const char* text) {
    auto v = json::parse(text);
    return std::vector<json>(v.begin(), v.end());
}

TEST(ManifestPlanning, CutsPrefixesAndDropsDuplicatesAndSorts) {
    models::ServerProfile profile{.name = "Main"};
    profile.build_url = "https://files.example/builds/main/";
    // The path part of the build address, "builds/main/", is cut from the first entry with or
    // without a leading slash. "builds/mainmods/b.jar" keeps its full path, because the prefix
    // must end at a folder boundary. The third entry then equals the first after its separator is
    // converted, and is dropped.
    auto jobs = prepare_manifest_work_items(profile, "/t", entries(R"([
        {"path": "/builds/main/mods/a.jar", "url": "u1", "size": 5, "sha256": " ABC "},
        {"path": "builds/mainmods/b.jar", "url": "u2", "size": 9},
        {"path": "mods\\a.jar", "url": "u3", "size": 100},
        {"path": "z", "url": "u4", "size": 9},
        {"path": "c", "url": "u5", "size": -4}
    ])"), std::nullopt, {}, std::nullopt);
    // Sizes are 9, 9, 5 and 0: larger files come first, and the two of size 9 are ordered by path.
    // The negative size counts as 0.
    EXPECT_EQ(planned_paths(jobs), (std::vector<std::string>{"builds/mainmods/b.jar", "z", "mods/a.jar", "c"}));
    EXPECT_EQ(jobs[2].sha256, "abc");
    // The first of two duplicates wins, even though the later one states a larger size.
    EXPECT_EQ(jobs[2].url, "u1");
    EXPECT_EQ(jobs[2].target_path, std::filesystem::path("/t/mods/a.jar"));
    EXPECT_EQ(jobs[3].size, 0u);
}

TEST(ManifestPlanning, OrdersBySizeThenPath) {
    auto jobs = prepare_manifest_work_items({.name = "x"}, "/t", entries(R"([
        {"path": "b", "url": "u", "size": 5}, {"path": "z", "url": "u", "size": 9},
        {"path": "a", "url": "u", "size": 9}, {"path": "c", "url": "u"}])"),
                                            std::nullopt, {}, std::nullopt);
    // "c" has no size and is planned as if it were 0, hence last.
    EXPECT_EQ(planned_paths(jobs), (std::vector<std::string>{"a", "z", "b", "c"}));
}

TEST(ManifestPlanning, AppliesRootPolicyAndAccessRules) {
    // The blacklist is written relative to the root: it says "mods/bad.jar", and matches once
    // "game/" has been cut.
    auto policy = compile_manifest_policy(
        parse_directory_policy(json::parse(R"({"directory_policy": {"blacklist": ["mods/bad.jar"]}})"), true, {"mods"}));
    auto ctx = user_context_from_profile(models::UserProfile::from_json(json::parse(R"({"nickname": "alex"})")));
    // The entry "game" is nothing but the root, leaves an empty path and is dropped. "vip.jar" is
    // for another player. The second "bad.jar" has no address, which would normally fail the whole
    // plan, but the policy is asked first and excludes it. The two survivors have no size, so
    // their paths decide the order.
    auto jobs = prepare_manifest_work_items({.name = "x"}, "/t", entries(R"([
        {"path": "game/mods/a.jar", "url": "u"},
        {"path": "game", "url": "u"},
        {"path": "game/mods/bad.jar", "url": "u"},
        {"path": "game/mods/vip.jar", "url": "u", "rules": {"allowUsers": ["steve"]}},
        {"path": "game/mods/bad.jar", "url": ""},
        {"path": "game/config/c.cfg", "url": "u"}])"),
                                            std::string("game"), policy, ctx);
    EXPECT_EQ(planned_paths(jobs), (std::vector<std::string>{"config/c.cfg", "mods/a.jar"}));
}

TEST(ManifestPlanning, FailsAsAWholeOnBadEntries) {
    struct Case {
        const char* entries;
        const char* error;
    };
    // One bad entry is enough to throw, so a caller gets a complete plan or none. An absent path
    // and a blank one give the same error, and a blank address is reported with the cleaned path.
    const std::vector<Case> cases = {
        {R"([1])", "manifest file entry is not an object"},
        {R"([{"path": "  ", "url": "u"}])", "manifest file path is empty"},
        {R"([{"url": "u"}])", "manifest file path is empty"},
        {R"([{"path": "mods/../../evil.dll", "url": "u"}])", "manifest path contains '..': mods/../../evil.dll"},
        {R"([{"path": "C:/x.dll", "url": "u"}])", "manifest path is not relative: C:/x.dll"},
        {R"([{"path": "mods/a.jar", "url": " "}])", "manifest file url is empty for mods/a.jar"},
    };
    for (const auto& c : cases) {
        try {
            prepare_manifest_work_items({.name = "x"}, "/t", entries(c.entries), std::nullopt, {}, std::nullopt);
            ADD_FAILURE() << c.entries;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// Turns a plan into the word used by the shared case rows. Planned splits in two by same_as; both
// words still stand for a job. The switch has no default, so that a compiler can warn when a new
// verdict is not handled.
const char* verdict_name(const EntryPlan& plan) {
    switch (plan.verdict) {
        case EntryVerdict::Planned: return plan.same_as ? "case-twin" : "planned";
        case EntryVerdict::NotObject: return "not-object";
        case EntryVerdict::NoPath: return "no-path";
        case EntryVerdict::UnsafePath: return "unsafe";
        case EntryVerdict::NoUrl: return "no-url";
        case EntryVerdict::EmptyPath: return "empty";
        case EntryVerdict::PolicyExcluded: return "excluded";
        case EntryVerdict::Duplicate: return "duplicate";
        case EntryVerdict::UserRuleExcluded: return "user-excluded";
    }
    return "?";
}

// The rows `vellora-pack check` is held to as well (tests/pack/check_test.cpp).
TEST(ManifestPlanning, GivesEachEntryItsVerdictAndJobsFollowThem) {
    for (const auto& c : testing::planning_cases()) {
        json payload = json::object();
        // Without a policy the key is left out altogether, instead of being present with a null
        // value.
        if (!c.policy.is_null()) payload["directory_policy"] = c.policy;
        auto parsed = parse_directory_policy(payload, c.game, c.game ? std::vector<std::string>{"mods"}
                                                                     : std::vector<std::string>{});
        auto policy = compile_manifest_policy(parsed);
        // A root named by the policy is used for game manifests; for the others it is ignored,
        // even when parsing found one.
        std::optional<std::string> root = c.game ? parsed.root : std::nullopt;
        std::vector<json> list;
        for (const auto& row : c.rows) list.push_back(row.entry);

        auto plans = plan_manifest_entries(c.build_url, list, root, policy, std::nullopt);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(plans.size(), c.rows.size()) << c.name;
        std::vector<std::string> planned;
        std::optional<std::string> first_failure;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const auto& row = c.rows[i];
            EXPECT_EQ(verdict_name(plans[i]), row.verdict) << c.name << " " << row.entry.dump();
            if (!row.relative.empty()) {
                EXPECT_EQ(plans[i].relative, row.relative) << c.name << " " << row.entry.dump();
            }
            if (row.verdict == "planned" || row.verdict == "case-twin") planned.push_back(row.relative);
            // Keeps the failure that comes first in entry order, since that is the one the
            // throwing call must report.
            if (testing::fails_install(row.verdict) && !first_failure) first_failure = plans[i].error;
        }

        models::ServerProfile profile{.name = "Main"};
        profile.build_url = c.build_url;
        try {
            auto jobs = prepare_manifest_work_items(profile, "/t", list, root, policy, std::nullopt);
            // Reached when planning succeeded, so none of the verdicts above may have been a
            // failing one.
            EXPECT_FALSE(first_failure) << c.name;
            auto paths = planned_paths(jobs);
            // Jobs come ordered by size and path, the expected paths in row order. Sorting both
            // compares the sets without repeating the ordering rule here.
            std::sort(paths.begin(), paths.end());
            std::sort(planned.begin(), planned.end());
            EXPECT_EQ(paths, planned) << c.name;
        } catch (const Error& e) {
            // With no failure expected, the placeholder text differs from the message, so the test
            // fails and shows what was thrown.
            EXPECT_EQ(first_failure.value_or("no failure"), e.message()) << c.name;
        }
    }
}

TEST(OptionalModPlanning, PutsFilesBelowModsOnce) {
    // A file without a path takes the last part of its address, with "%20" left as it is. "mods/"
    // is put in front unless the path has it already. A blank address, a path that reduces to
    // nothing and an address ending in "/" drop that file without an error.
    auto mods = std::vector<models::OptionalMod>{models::OptionalMod::from_json(json::parse(R"({
        "id": "a", "title": "A", "files": [
            {"url": "https://h/files/Cool%20Mod.jar"},
            {"path": "extra\\b.jar", "url": " https://h/b "},
            {"path": "mods/b.jar", "url": "https://h/b2"},
            {"path": "c.jar", "url": "  "},
            {"path": "mods/.", "url": "https://h/d"},
            {"path": "./", "url": "https://h/e"},
            {"url": "https://h/dir/"}]})"))};
    auto jobs = prepare_optional_mod_work_items("/g", mods);
    // The jobs keep the order of the list: sorted by path, "mods/b.jar" would come before
    // "mods/extra/b.jar".
    EXPECT_EQ(planned_paths(jobs), (std::vector<std::string>{"mods/Cool%20Mod.jar", "mods/extra/b.jar", "mods/b.jar"}));
    EXPECT_EQ(jobs[1].url, "https://h/b");
    // Skipping does not extend to escapes: a path that climbs out fails the whole call.
    EXPECT_THROW(prepare_optional_mod_work_items("/g", {models::OptionalMod::from_json(json::parse(
                                                           R"({"id": "x", "title": "X", "files": [
                                                               {"path": "../../x.jar", "url": "u"}]})"))}),
                 Error);
}

TEST(WorkerCount, IsTwicePerProcessorWithinBounds) {
    // Twice the processors, held between 16 and 32: 12 gives 24, while 64 would give 128 and is
    // cut to 32. A count of 0, which the standard library reports when it cannot tell, ends at the
    // lower bound.
    const std::vector<std::pair<unsigned, unsigned>> cases = {{0, 16}, {2, 16}, {4, 16}, {8, 16}, {12, 24}, {16, 32}, {64, 32}};
    for (auto [cpus, workers] : cases) EXPECT_EQ(install_worker_count_for(cpus), workers) << cpus;
}

TEST(GameManifestUrl, DerivesFromTheBuildAddress) {
    models::ServerProfile p{.name = "x"};
    EXPECT_FALSE(derive_game_manifest_url(p).has_value());
    p.build_url = "   ";
    EXPECT_FALSE(derive_game_manifest_url(p).has_value());
    // Outer blanks and both trailing slashes go before the fixed suffix is added, so no double
    // slash appears in the result.
    p.build_url = " https://h/builds/main// ";
    EXPECT_EQ(derive_game_manifest_url(p), "https://h/builds/main/game/manifest.vlr");
}

}  // namespace
}  // namespace vellora::services::launcher_install
