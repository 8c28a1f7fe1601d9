// `vellora-pack check`: broken manifests, each with the finding it
// deserves; a manifest against its folder; a manifest against its addresses.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "core/strings.hpp"

#include "pack/pack_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/planning_cases.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;

// Has the form the checker accepts, 64 hexadecimal digits, without being the checksum of real
// content. That is enough for the table below, whose runs pass neither --dir nor --online.
const std::string kSha(64, 'a');

// An entry with all four members filled in, so a case can spoil one of them and leave nothing else
// to report. The default address may be shared: the Clean row has two entries with the same url
// and still expects no findings.
json file(const std::string& path, const std::string& url = "https://cdn.example/f") {
    return {{"path", path}, {"url", url}, {"sha256", kSha}, {"size", 1}};
}

// A vector, not a json: `{entry}` would be the entry itself for one
// compiler and an array of it for another.
json with_files(std::vector<json> files, json policy = nullptr) {
    // A vector always converts to a JSON array, even when it is empty. The NoFiles row depends on
    // that: it has to produce "files": [] and not null.
    json payload = {{"files", std::move(files)}};
    // Without a policy the member is left out altogether instead of being written as null.
    if (!policy.is_null()) payload["directory_policy"] = std::move(policy);
    return {{"payload", payload}};
}

// One row of the table: a manifest and the single finding it must produce. Other findings may
// appear beside it, except in a row with an empty level.
struct CheckCase {
    std::string name;
    std::string text;          // the manifest file's content
    std::string file_name;     // decides the kind
    std::string level;         // "error", "warning" or "" for a clean manifest
    std::string expected;      // in the finding's message or place
};

std::vector<CheckCase> cases() {
    // The complete entry that the variants below are copied from. Each variant loses or spoils
    // exactly one member, so the finding can be traced to that member.
    json base = file("/config/a.txt");
    auto text = [](const json& j) { return j.dump(); };
    json missing_sha = base;
    missing_sha.erase("sha256");
    json missing_size = base;
    missing_size.erase("size");
    json bad_sha = base;
    bad_sha["sha256"] = "abc";
    json no_url = base;
    no_url.erase("url");
    // Duplicate pairs /config/a.txt with config\a.txt: the missing leading slash and the backslash
    // must not hide that both name one file. The clean-up rows depend on the file name too: as
    // a.json a manifest needs "cleanup": true before the clean-up findings appear, while as
    // manifest.vlr it gets them without that switch.
    return {
        {"Clean", text(with_files({base, file("/versions/1.20.1/1.20.1.json")})), "a.json", "", ""},
        {"NotJson", "{\"payload\":", "a.json", "error", "not JSON"},
        {"NoPayload", text(json{{"files", json::array()}}), "a.json", "error", "no \"payload\" object"},
        {"NoFiles", text(with_files({})), "a.json", "error", "no files: the install fails"},
        {"EntryNotObject", text(with_files({base, 5})), "a.json", "error", "not an object"},
        {"NoPath", text(with_files({json{{"url", "https://cdn.example/f"}}})), "a.json", "error", "no \"path\""},
        {"DotDot", text(with_files({file("mods/../../evil.dll")})), "a.json", "error", "manifest path contains '..'"},
        {"Drive", text(with_files({base, file("C:/evil.dll")})), "a.json", "error", "manifest path is not relative"},
        {"NoUrl", text(with_files({no_url})), "a.json", "error", "no \"url\""},
        {"NotHttp", text(with_files({file("a.txt", "ftp://cdn.example/a")})), "a.json", "error", "not an http(s) address"},
        {"BadSha", text(with_files({bad_sha})), "a.json", "error", "not 64 hexadecimal digits"},
        {"BadGlob", text(with_files({base}, {{"blacklist", "[z-a"}})), "a.json", "error", "invalid glob pattern"},
        {"OnlyWindowsNatives", text(with_files({file("natives/natives-windows.jar")})), "a.json", "error",
         "no file for linux-x86_64"},
        {"NoSha", text(with_files({missing_sha})), "a.json", "warning", "no sha256"},
        {"NoSize", text(with_files({missing_size})), "a.json", "warning", "no size"},
        {"Duplicate", text(with_files({base, file("config\\a.txt")})), "a.json", "warning", "the same file as /config/a.txt"},
        {"LetterCase", text(with_files({base, file("/Config/A.txt")})), "a.json", "warning", "only in letter case"},
        {"NoPlatform", text(with_files({base, file("natives/natives-linux-armv7.jar")})), "a.json", "warning",
         "no platform installs it"},
        {"Excluded", text(with_files({base, file("mods/a.jar")}, {{"whitelist", {"config/**"}}})), "a.json", "warning",
         "excluded by the directory policy"},
        {"VersionWithoutSlash", text(with_files({file("versions/1.20.1/1.20.1.json")})), "a.json", "warning",
         "not taken as the version document"},
        {"CleansEverything", text(with_files({base}, {{"cleanup", true}})), "a.json", "warning",
         "every file the manifest does not list is deleted"},
        {"CleansNothing", text(with_files({file("mods/a.jar")}, {{"preserve", {"**"}}})), "manifest.vlr", "warning",
         "the clean-up deletes nothing"},
        {"OutsideManaged", text(with_files({file("mods/a.jar"), file("config/b.toml")})), "manifest.vlr", "warning",
         "in no managed folder"},
        {"ListsWithoutCleanup", text(with_files({base}, {{"managed", {"mods"}}})), "a.json", "warning",
         "no effect while the clean-up is off"},
        {"BadManagedFolder", text(with_files({file("mods/a.jar")}, {{"managed", {"../mods"}}})), "manifest.vlr", "error",
         "the clean-up fails"},
    };
}

// Test names in CTest show the case, not its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

// Writes the row's text to a file, runs the checker on it and searches the JSON report for the
// expected finding.
TEST_P(CheckTable, ReportsTheFinding) {
    const auto& c = GetParam();
    TempDir dir;
    auto manifest = dir.write(c.file_name, c.text);
    PackRun run = run_pack({"check", manifest.string(), "--json"});
    // Stops the test on -1, because the next step parses the run's output as JSON.
    ASSERT_NE(run.exit_code, -1) << run.err;
    json report = run.out_json();
    // Only errors change the exit code: a manifest that has nothing but warnings still exits with
    // 0.
    EXPECT_EQ(run.exit_code, c.level == "error" ? 1 : 0) << report.dump(2);
    if (c.level.empty()) {
        // Comparing with an empty array rules out warnings as well as errors.
        EXPECT_EQ(report["findings"], json::array()) << report.dump(2);
        return;
    }
    // Level and text must match in the same finding, so an error with the right words does not
    // satisfy a row that expects a warning. Place and message are joined first, which lets the
    // expected text come from either.
    bool found = false;
    for (const auto& f : report["findings"]) {
        std::string text = f["where"].get<std::string>() + ": " + f["message"].get<std::string>();
        found = found || (f["level"] == c.level && text.find(c.expected) != std::string::npos);
    }
    EXPECT_TRUE(found) << c.level << " \"" << c.expected << "\" not in " << report.dump(2);
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Manifests, CheckTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// The install's planning is held to the same rows (tests/install/planning_test.cpp):
// an entry the install fails on is an error here, and nothing else is; each
// planned file is looked for where the install puts it.
TEST(CheckAgreesWithTheInstall, SameVerdictsOnTheSameManifests) {
    // Each planning case becomes one manifest, one folder and one run of the checker. The findings
    // are then sorted back to the rows they belong to.
    for (const auto& c : planning_cases()) {
        TempDir folder;
        std::vector<json> files;
        for (const auto& row : c.rows) {
            json entry = row.entry;
            // Every object gets the checksum and size of the "x" written below, whatever its row
            // held before. Otherwise a mismatch with the folder would be an error of its own and
            // blur the verdict under test. Entries that are not objects stay as they are, since
            // they cannot take members.
            if (entry.is_object()) {
                entry["sha256"] = FakeFileHost::sha256("x");
                entry["size"] = 1;
            }
            files.push_back(entry);
            // Only these two verdicts put a file in the folder, at the place the row gives. For
            // the other verdicts nothing is written, so a checker that looks for such a file
            // reports it as missing.
            if (row.verdict == "planned" || row.verdict == "case-twin") folder.write(row.relative, "x");
        }
        TempDir dir;
        // The entries were pushed in row order, so row i is files[i] in the manifest. The lookup
        // of findings below depends on this.
        auto manifest = dir.write(c.game ? "manifest.vlr" : "assembly.json", with_files(files, c.policy).dump());
        std::vector<std::string> args = {"check", manifest.string(), "--dir", folder.path().string(), "--json"};
        if (c.build_url) args.insert(args.end(), {"--build-url", *c.build_url});
        PackRun run = run_pack(args);
        ASSERT_NE(run.exit_code, -1) << run.err;
        json report = run.out_json();

        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto& row = c.rows[i];
            const std::string* path = row.entry.is_object() ? string_member(row.entry, "path") : nullptr;
            // The checker names an entry by its trimmed path, or by its zero-based index when it
            // has no path to show: a bare number in the second row is reported as files[1]. Rows
            // with equal trimmed paths therefore see the same findings.
            std::string where = path ? trim(*path) : fmt::format("files[{}]", i);
            std::string errors, warnings;
            for (const auto& f : report["findings"]) {
                if (f["where"] != where) continue;
                (f["level"] == "error" ? errors : warnings) += f["message"].get<std::string>() + "\n";
            }
            std::string shown = c.name + " " + where + ": " + row.verdict + "\n" + report.dump(2);
            EXPECT_EQ(!errors.empty(), fails_install(row.verdict)) << shown;
            // Verdicts that let the install go on but must still be pointed out, each with a part
            // of the warning's wording.
            const std::map<std::string, std::string> warned = {{"case-twin", "only in letter case"},
                                                               {"duplicate", "the same file as"},
                                                               {"excluded", "excluded by the directory policy"},
                                                               {"empty", "nothing is left of the path"}};
            if (auto it = warned.find(row.verdict); it != warned.end()) {
                EXPECT_NE(warnings.find(it->second), std::string::npos) << shown;
            } else {
                // Only the letter-case warning is ruled out here; a row may carry other warnings
                // without failing.
                EXPECT_EQ(warnings.find("only in letter case"), std::string::npos) << shown;
            }
            // An excluded file, for example, is never installed, so its absence from the folder
            // must not be reported.
            if (!fails_install(row.verdict)) {
                EXPECT_EQ(errors.find("missing from"), std::string::npos) << shown;
            }
        }
        // The folder holds just the files written at row.relative. If one is reported as stray,
        // the checker has read that entry's path differently from the planning cases.
        for (const auto& f : report["findings"]) {
            EXPECT_NE(f["message"], "in the folder but not in the manifest") << c.name << " " << f.dump();
        }
    }
}

// A manifest made from a folder, then the folder and the host drift apart.
class CheckAgainst : public ::testing::Test {
protected:
    // Packs the folder and then puts the same bytes on the host, so manifest, folder and host
    // agree when a test begins. Each test then changes one side.
    CheckAgainst() {
        folder.write("config/a.txt", "alpha");
        folder.write("mods/b.jar", std::string(3000, 'b'));
        folder.write("mods/c.jar", "gamma");
        PackRun made = run_pack({"manifest", folder.path().string(), "--base-url", host.url("/pub"), "-o",
                                 (out / "manifest.json").string()});
        // An ASSERT cannot be used in a constructor, because it returns from the function; EXPECT
        // records the failure and carries on.
        EXPECT_EQ(made.exit_code, 0) << made.err;
        for (const char* path : {"config/a.txt", "mods/b.jar", "mods/c.jar"}) {
            host.add(std::string("/pub/") + path, read_file(folder / path));
        }
    }

    // Runs the checker on the fixture's manifest with extra arguments and returns the parsed
    // report. A wrong exit code is recorded but does not stop the caller, which can still compare
    // the findings.
    json check(std::vector<std::string> extra, int expected_exit) {
        std::vector<std::string> args = {"check", (out / "manifest.json").string(), "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        PackRun run = run_pack(args);
        EXPECT_EQ(run.exit_code, expected_exit) << run.out << run.err;
        return run.out_json();
    }

    // Flattens each finding to "level where: message" in the report's own order, so the tests pin
    // down the order as well as the content.
    static std::vector<std::string> lines(const json& report) {
        std::vector<std::string> out;
        for (const auto& f : report["findings"]) {
            out.push_back(f["level"].get<std::string>() + " " + f["where"].get<std::string>() + ": " +
                          f["message"].get<std::string>());
        }
        return out;
    }

    TempDir folder;
    // Kept apart from the packed folder: a manifest written inside it would itself show up as a
    // file the manifest does not list.
    TempDir out;
    FakeFileHost host;
};

TEST_F(CheckAgainst, FolderSizesChecksumsAndStrayFiles) {
    // The untouched folder must give no findings, which ties everything reported later to the
    // changes below.
    EXPECT_EQ(check({"--dir", folder.path().string()}, 0)["findings"], json::array());

    folder.write("config/a.txt", "alphA");  // same size, one byte changed
    // Grows from 5 to 13 bytes, so this one file yields two findings, one for the size and one for
    // the checksum.
    folder.write("mods/c.jar", "gamma, longer");
    fs::remove(folder / "mods/b.jar");
    folder.write("mods/stray.jar", "not listed");
    auto found = lines(check({"--dir", folder.path().string()}, 1));
    // One finding for a.txt, one for b.jar, two for c.jar and one for the stray file make five.
    // Listed files come first in manifest order, and the stray file follows as a warning. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(found.size(), 5u) << ::testing::PrintToString(found);
    EXPECT_TRUE(found[0].starts_with("error /config/a.txt: sha256 ")) << found[0];
    EXPECT_TRUE(found[1].starts_with("error /mods/b.jar: missing from ")) << found[1];
    EXPECT_EQ(found[2], "error /mods/c.jar: the manifest says 5 bytes, the folder holds 13");
    EXPECT_TRUE(found[3].starts_with("error /mods/c.jar: sha256 ")) << found[3];
    EXPECT_EQ(found[4], "warning mods/stray.jar: in the folder but not in the manifest");
}

TEST_F(CheckAgainst, AddressesStatusAndLength) {
    EXPECT_EQ(check({"--online"}, 0)["findings"], json::array());

    host.fail("/pub/mods/b.jar", 1, 404);
    // Six bytes where the manifest says five. The untouched a.txt adds nothing, so two findings
    // are expected.
    host.add("/pub/mods/c.jar", "gamma!");
    auto found = lines(check({"--online"}, 1));
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], "error /mods/b.jar: " + host.url("/pub/mods/b.jar") + " answered 404 Not Found");
    EXPECT_EQ(found[1], "error /mods/c.jar: " + host.url("/pub/mods/c.jar") + " serves 6 bytes, the manifest says 5");
}

}  // namespace
}  // namespace vellora::testing
