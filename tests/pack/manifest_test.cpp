// `vellora-pack manifest`: a folder becomes a manifest, and that manifest
// goes through a real install by `vellora-cli` against a local file host;
// paths the launcher would refuse or misread are refused up front.
#include <gtest/gtest.h>

#include "pack/pack_driver.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder is what gets packed, the host serves it, and home and games receive the install. A
// test has to publish both the files and the manifest before it starts the install, because the
// install fetches them from the host.
class PackRoundTrip : public ::testing::Test {
protected:
    // The files cover what packing can get wrong: a name that needs escaping in an address,
    // natives for two platforms, deep nesting, an empty file and larger contents. The agent jar is
    // not part of the folder; env() points the launcher at it.
    PackRoundTrip() {
        folder.write("versions/1.20.1/1.20.1.json", R"({"id":"1.20.1","mainClass":"demo.Game"})");
        folder.write("config/options.txt", "lang:en_us\n");
        folder.write("mods/Cool Mod+1.jar", std::string(40000, 'm'));
        folder.write("natives/natives-linux.jar", "linux natives");
        folder.write("natives/natives-windows.jar", "windows natives");
        folder.write("resourcepacks/deep/a/b/pack.zip", std::string(250000, 'p'));
        folder.write("empty.txt", "");
        host.add("/agent.jar", "agent jar");
    }

    // Publishes the folder's files below /pub/assembly, as an operator would upload them.
    void publish_folder() {
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            // The file goes in under its plain relative path with forward slashes, while the
            // manifest's address for the same file is percent-encoded.
            host.add("/pub/assembly/" + entry.path().lexically_relative(folder.path()).generic_string(),
                     read_file(entry.path()));
        }
    }

    // Without -o the manifest goes to standard output, where the test reads it. The base address
    // ends in a slash here, and the addresses checked below must still have a single slash before
    // the relative path.
    PackRun pack_manifest() { return run_pack({"manifest", folder.path().string(), "--base-url", host.url("/pub/assembly/")}); }

    // Sends the launcher's lookups to the local host and its home to a temporary folder, so a run
    // depends on neither the network nor the user's own files.
    Env env() const {
        return {{"HOME", home.path().string()},
                {"DISCORD_CLIENT_ID", ""},
                {"OPTIONAL_MODS_URL", host.url("/no-optional-mods")},
                {"AUTHLIB_INJECTOR_URL", host.url("/agent.jar")},
                {"AUTHLIB_INJECTOR_SHA256", ""}};
    }

    TempDir folder;
    TempDir home;
    TempDir games;
    FakeFileHost host;
};

TEST_F(PackRoundTrip, ManifestOfAFolderInstallsEveryFileItNames) {
    PackRun made = pack_manifest();
    ASSERT_EQ(made.exit_code, 0) << made.err;
    json manifest = made.out_json();
    const json& files = manifest["payload"]["files"];
    // All seven files of the folder are listed, including the natives of the platform that is not
    // installed here.
    ASSERT_EQ(files.size(), 7u);

    // Stable: sorted by path, and the same bytes on a second run.
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f["path"]);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(pack_manifest().out, made.out);
    for (const auto& f : files) {
        // Drops the leading slash. In std::filesystem an absolute right-hand side replaces the
        // left one, so "/config/options.txt" would leave the folder.
        std::string relative = f["path"].get<std::string>().substr(1);
        std::string content = read_file(folder / relative);
        EXPECT_EQ(f["sha256"], FakeFileHost::sha256(content)) << relative;
        EXPECT_EQ(f["size"], content.size()) << relative;
        // The space becomes %20 and the plus sign %2B, as some servers read a bare plus as a
        // space.
        if (relative == "mods/Cool Mod+1.jar") {
            EXPECT_EQ(f["url"], host.url("/pub/assembly/mods/Cool%20Mod%2B1.jar"));
        }
        // The platforms are derived from the file name alone: natives-windows stands for all three
        // Windows architectures. A file with no such name, like options.txt below, gets no
        // platforms member, and so goes to every platform.
        if (relative == "natives/natives-windows.jar") {
            EXPECT_EQ(f["platforms"], json({"windows-x86_64", "windows-i686", "windows-aarch64"}));
        }
        if (relative == "config/options.txt") {
            EXPECT_FALSE(f.contains("platforms"));
        }
    }

    publish_folder();
    // Serves the exact bytes the tool printed, not a manifest rebuilt from the parsed JSON.
    host.add("/pub/assembly.json", made.out, "application/json");
    // The version must match the document at versions/1.20.1/1.20.1.json, and the name is the last
    // part of the folder the files are installed into.
    json profile = {{"name", "Main"},
                    {"loader", ""},
                    {"minecraftVersion", "1.20.1"},
                    {"manifestUrl", host.url("/pub/assembly.json")}};
    ServeSession s(env(), home.path().string());
    auto installed = s.call(1, "install_assembly", {{"profile", profile}, {"gameDirectory", games.path().string()}}, 120s);
    ASSERT_TRUE(installed.contains("ok")) << installed.dump() << s.stderr_text();
    EXPECT_EQ(installed["ok"]["stage"], "ready");

    fs::path data = games / "game_data/assembly/Main";
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file()) continue;
        fs::path relative = entry.path().lexically_relative(folder.path());
        if (relative == "natives/natives-windows.jar") {
            EXPECT_FALSE(fs::exists(data / relative)) << "another platform's file was installed";
        } else {
            EXPECT_EQ(read_file(data / relative), read_file(entry.path())) << relative;
        }
    }
    // The other platform's file was not even requested, which its absence from the disk alone
    // would not show.
    EXPECT_EQ(host.count("/pub/assembly/natives/natives-windows.jar"), 0u);
    EXPECT_EQ(s.finish(), 0);

    // The check agrees with the folder it was made from.
    TempDir out;
    auto manifest_file = out.write("assembly.json", made.out);
    PackRun checked = run_pack({"check", manifest_file.string(), "--dir", folder.path().string(), "--json"});
    EXPECT_EQ(checked.exit_code, 0) << checked.out;
    // Counts errors only; a warning would not fail this.
    EXPECT_EQ(checked.out_json()["errors"], 0);
}

struct RefusedCase {
    std::string name;
    std::vector<std::string> files;  // written below the folder
    std::string expected;           // in the message, with the file's name
    // Links made below the folder: name -> target, where "{outside}" is a
    // folder beside it holding operator-secret.txt ("{outside-name}" its name).
    std::vector<std::pair<std::string, std::string>> links = {};
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class PackRefusal : public ::testing::TestWithParam<RefusedCase> {};

// Each case adds one offending name or link to a folder that is otherwise fine, then checks the
// message, the exit code and that the earlier manifest has survived.
TEST_P(PackRefusal, NamesTheFileAndWritesNothing) {
    const auto& c = GetParam();
    TempDir folder;
    TempDir outside;
    outside.write("operator-secret.txt", "the operator's secret");
    // Keeps the folder from being empty, so the refusal comes from the case's own file. FolderLink
    // also needs the config folder this creates.
    folder.write("config/good.txt", "fine");
    for (const auto& file : c.files) folder.write(file, "x");
    // Fills the marks in link targets and in expected messages alike, so both speak of the same
    // folder. Only the first occurrence of each mark is replaced.
    auto filled = [&](std::string text) {
        // The messages give the resolved target, and the temporary folder may itself be reached
        // through a link, so its canonical path is used.
        fs::path real = fs::canonical(outside.path());
        for (auto [mark, value] : {std::pair{"{outside}", real.string()}, std::pair{"{outside-name}", real.filename().string()}}) {
            if (auto at = text.find(mark); at != std::string::npos) text.replace(at, std::string(mark).size(), value);
        }
        return text;
    };
    for (const auto& [name, target] : c.links) {
        // Creating a link does not create the folders above it, and the cases with links under
        // mods write no file there.
        fs::create_directories((folder / name).parent_path());
        fs::create_symlink(filled(target), folder / name);
    }
    TempDir out;
    // The target already holds a manifest, which shows whether a refused run truncates or replaces
    // it.
    auto target = out.write("assembly.json", "the previous manifest");

    PackRun run = run_pack({"manifest", folder.path().string(), "--base-url", "https://cdn.example/a", "-o", target.string()});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(filled(c.expected)), std::string::npos) << run.err;
    EXPECT_EQ(read_file(target), "the previous manifest");
    // Only the target may be left, so a half-written file beside it would raise the count to two.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1) << "a temporary file stayed";
    // Nothing is printed in place of the file either.
    EXPECT_EQ(run.out, "");
}

// These names can exist only on a case-sensitive file system that allows backslashes and colons,
// as on Linux. The Cyrillic and umlaut pairs need letter-case comparison beyond ASCII. The
// relative link is read from mods: the first .. reaches the packed folder and the second its
// parent, where the outside folder lies.
INSTANTIATE_TEST_SUITE_P(
    Paths, PackRefusal,
    ::testing::Values(RefusedCase{"Backslash", {"mods\\evil.jar"}, "mods\\evil.jar: the launcher would read this path as \"mods/evil.jar\""},
                      RefusedCase{"Drive", {"C:/evil.dll"}, "C:/evil.dll: manifest path is not relative"},
                      RefusedCase{"Padded", {" padded.txt"}, " padded.txt: the launcher would read this path as \"padded.txt\""},
                      RefusedCase{"LetterCase", {"Mods/A.jar", "mods/a.jar"}, "mods/a.jar: the same file as Mods/A.jar on Windows"},
                      RefusedCase{"LetterCaseCyrillic", {"Мод.jar", "мод.jar"}, "мод.jar: the same file as Мод.jar on Windows"},
                      RefusedCase{"LetterCaseUmlaut", {"Ölmod.jar", "ölmod.jar"}, "ölmod.jar: the same file as Ölmod.jar on Windows"},
                      RefusedCase{"NotUtf8", {"mods/bad\xff.jar"}, "the name is not UTF-8"},
                      RefusedCase{"FolderLink", {}, "more-config: a link to a folder", {{"more-config", "config"}}},
                      RefusedCase{"LinkOutOfTheFolder", {}, "mods/leak.jar: a link leading out of the folder, to {outside}/operator-secret.txt",
                                  {{"mods/leak.jar", "{outside}/operator-secret.txt"}}},
                      RefusedCase{"RelativeLinkOutOfTheFolder", {}, "mods/leak.jar: a link leading out of the folder, to {outside}/operator-secret.txt",
                                  {{"mods/leak.jar", "../../{outside-name}/operator-secret.txt"}}},
                      RefusedCase{"LinkToAFolderOutside", {}, "shared: a link leading out of the folder, to {outside}",
                                  {{"shared", "{outside}"}}},
                      RefusedCase{"DanglingLink", {}, "mods/gone.jar: a link to missing.jar, which leads to nothing",
                                  {{"mods/gone.jar", "missing.jar"}}}),
    [](const auto& info) { return info.param.name; });

// A link to a file inside the folder is published as that file, under the
// link's own name: the player gets a plain file with the same bytes.
TEST(PackLinks, ALinkInsideTheFolderIsListedAsTheFileItLeadsTo) {
    TempDir folder;
    folder.write("config/real.toml", "real = true\n");
    fs::create_directories(folder / "mods");
    fs::create_symlink("../config/real.toml", folder / "mods/alias.toml");
    // A link to a link, which has to be followed to the end to reach the real file.
    fs::create_symlink("alias.toml", folder / "mods/alias-of-alias.toml");
    PackRun run = run_pack({"manifest", folder.path().string(), "--base-url", "https://cdn.example/a"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json manifest = run.out_json();
    const json& files = manifest["payload"]["files"];
    ASSERT_EQ(files.size(), 3u) << files.dump(2);
    std::string sha = FakeFileHost::sha256("real = true\n");
    // In sorted order alias-of-alias.toml precedes alias.toml, because '-' comes before '.' in
    // ASCII.
    for (const auto& [index, path] : std::vector<std::pair<int, std::string>>{
             {0, "/config/real.toml"}, {1, "/mods/alias-of-alias.toml"}, {2, "/mods/alias.toml"}}) {
        EXPECT_EQ(files[index]["path"], path);
        EXPECT_EQ(files[index]["url"], "https://cdn.example/a" + path);
        EXPECT_EQ(files[index]["sha256"], sha) << path;
        // The size of the target, 11 characters and a newline, not the length of the link's own
        // text.
        EXPECT_EQ(files[index]["size"], 12) << path;
    }
}

TEST(PackUsage, ExitCodesTellUsageFromRefusal) {
    TempDir folder;
    folder.write("a.txt", "a");
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // Exit code 2 means the command line itself is wrong: a missing command or option, or an
    // unknown one. Exit code 1 means it was understood but a value could not be used, such as an
    // ftp address, a missing folder or a policy file holding just "a". An unknown word for
    // --platform-rules counts as usage.
    std::vector<Case> cases = {
        {{"--help"}, 0},
        {{"manifest", "--help"}, 0},
        {{}, 2},
        {{"publish"}, 2},
        {{"manifest", folder.path().string()}, 2},
        {{"manifest", folder.path().string(), "--base-url", "https://cdn.example", "--platform-rules", "some"}, 2},
        {{"manifest", folder.path().string(), "--base-url", "https://cdn.example", "--frobnicate"}, 2},
        {{"manifest", folder.path().string(), "--base-url", "ftp://cdn.example"}, 1},
        {{"manifest", (folder / "missing").string(), "--base-url", "https://cdn.example"}, 1},
        {{"manifest", folder.path().string(), "--base-url", "https://cdn.example", "--policy", (folder / "a.txt").string()}, 1},
        {{"manifest", folder.path().string(), "--base-url", "https://cdn.example", "--platform-rules", "none"}, 0},
    };
    for (const auto& c : cases) {
        PackRun run = run_pack(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(run.exit_code, c.exit_code) << shown << run.err;
    }
}

}  // namespace
}  // namespace vellora::testing
