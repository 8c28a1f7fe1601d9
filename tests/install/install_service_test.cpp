// The install service in-process, for the paths the command-line tests do
// not take: missing documents, policies, access rules, a failing catalogue.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_install/install.hpp"
#include "services/optional_mods/optional_mods.hpp"

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileHost;
using testing::read_file;

// Runs install_assembly in-process against the fixture's fake host and checks what lands on disk
// and which progress records are emitted. A test first publishes its documents on the host, then
// calls install() with a profile pointing at them, then reads percents(), details() or the
// folders. Assembly files land under data_dir(), while game files and optional mods land under
// game_dir(). The host, the game folder and the recorded events last for a whole test, so a second
// install sees what the first one left behind.
class InstallService : public testing::InstallFixture {
protected:
    // The fixture's members are built before this body runs, so the host is already able to take
    // files. The manifest paths in the tests are free to differ from these source paths.
    InstallService() {
        host.add("/agent/authlib-injector.jar", "agent");
        host.add("/f/a.jar", "a");
        host.add("/f/vip.jar", "vip");
        host.add("/f/natives-linux.jar", "linux");
    }

    // Path and url are written last, so they win over the same keys in extra; other keys, such as
    // allowCategories, pass through to the manifest entry.
    json file(const std::string& path, const std::string& source, json extra = json::object()) {
        extra["path"] = path;
        extra["url"] = host.url(source);
        return extra;
    }
    // With the null default the directory_policy key is left out altogether rather than sent as
    // null. Calling this again in one test replaces nothing on disk, only what the host is told to
    // serve.
    void assembly(json files, json policy = nullptr) {
        json payload = {{"files", std::move(files)}};
        if (!policy.is_null()) payload["directory_policy"] = std::move(policy);
        host.add_json("/manifest.json", {{"payload", payload}});
    }
    // With with_build false, build_url stays unset and the game manifest stage is skipped, which
    // shows up as a missing 82 in percents().
    models::ServerProfile profile(bool with_build = true) {
        models::ServerProfile p{.name = "Main"};
        p.manifest_url = host.url("/manifest.json");
        if (with_build) p.build_url = host.url("/build");
        return p;
    }
    models::DownloadProgress install(const models::ServerProfile& p,
                                     const std::optional<models::UserProfile>& player = std::nullopt) {
        // The fixture's short timings are passed for both fetching and downloading, so tests that
        // meet failing answers spend milliseconds on retries.
        InstallOptions options{.fetch = fast_fetch, .download = fast, .stop = {}};
        return install_assembly(*app, *app->client, p, games.path().string(), player, options);
    }
    // Keeps the stage percentages only, by dropping records whose detail starts with one of two
    // progress prefixes. The detail is dereferenced unchecked, so each record must carry one.
    // Records pile up across installs: call shell->clear() before the run to be measured.
    std::vector<int> percents() const {
        std::vector<int> out;
        for (const auto& r : records()) {
            if (!r.detail->starts_with("Скачано") && !r.detail->starts_with("Проверено")) out.push_back(r.percent);
        }
        return out;
    }
    fs::path data_dir() const { return games / "game_data/assembly/Main"; }
    fs::path game_dir() const { return games / "game/assembly/Main"; }
};

// The game folder must exist even though no game file was fetched.
TEST_F(InstallService, WithoutBuildAddressSkipsTheGameFiles) {
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}));
    auto ready = install(profile(false));
    EXPECT_EQ(ready.stage, "ready");
    EXPECT_EQ(percents(), (std::vector<int>{3, 18, 92, 99, 100}));
    EXPECT_EQ(read_file(data_dir() / "mods/a.jar"), "a");
    EXPECT_TRUE(fs::is_directory(game_dir()));
}

TEST_F(InstallService, AMissingGameManifestSkipsToTheAgent) {
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}));
    install(profile());
    EXPECT_EQ(percents(), (std::vector<int>{3, 18, 82, 92, 99, 100}));
    // Exactly one request: a missing manifest is accepted as the answer and not retried, although
    // fast_fetch allows 3 attempts.
    EXPECT_EQ(host.count("/build/game/manifest.vlr"), 1u);
}

// Under the fixture's Windows x64 rules the only listed file is filtered out. An empty result must
// not count as "everything is unwanted": the hand-placed jar survives, and the percentages equal
// those of a missing game manifest.
TEST_F(InstallService, GameFilesForOtherPlatformsTouchNothing) {
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}));
    host.add_json("/build/game/manifest.vlr",
                  {{"payload", {{"files", json::array({file("mods/natives-linux.jar", "/f/natives-linux.jar")})}}}});
    games.write("game/assembly/Main/mods/by-hand.jar", "mine");
    install(profile());
    EXPECT_EQ(percents(), (std::vector<int>{3, 18, 82, 92, 99, 100}));
    EXPECT_EQ(read_file(game_dir() / "mods/by-hand.jar"), "mine");
}

TEST_F(InstallService, GameCleanupRemovesWhatThePlayerMayNotHave) {
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}));
    // The policy holds only a blacklist, with no cleanup or managed key, yet the second install
    // below still removes vip.jar from mods.
    host.add_json("/build/game/manifest.vlr",
                  {{"payload",
                    {{"files", json::array({file("mods/a.jar", "/f/a.jar"),
                                            file("mods/vip.jar", "/f/vip.jar", {{"allowCategories", {"vip"}}})})},
                     {"directory_policy", {{"blacklist", {"mods/keep-*"}}}}}}});
    // The role is "VIP" while the manifest says "vip", so the access match has to ignore case for
    // this install to deliver the file.
    auto vip = models::UserProfile::from_json(json::parse(R"({"nickname": "steve", "roleName": "VIP"})"));
    install(profile(), vip);
    EXPECT_EQ(read_file(game_dir() / "mods/vip.jar"), "vip");
    games.write("game/assembly/Main/mods/keep-me.jar", "blacklisted: spared");
    games.write("game/assembly/Main/config/options.txt", "outside the managed folder");

    // Drops the first install's records, which percents() would otherwise return ahead of the
    // second's.
    shell->clear();
    // No roleName, so vip.jar is no longer permitted and the copy left by the first install
    // becomes a leftover to delete.
    auto plain = models::UserProfile::from_json(json::parse(R"({"nickname": "alex"})"));
    install(profile(), plain);
    // 84 and 91 appear here but not when the game manifest yields no files. 99, seen on installs
    // into a fresh folder, is absent on this second run.
    EXPECT_EQ(percents(), (std::vector<int>{3, 18, 82, 84, 91, 92, 100}));
    EXPECT_FALSE(fs::exists(game_dir() / "mods/vip.jar"));
    EXPECT_TRUE(fs::exists(game_dir() / "mods/a.jar"));
    EXPECT_TRUE(fs::exists(game_dir() / "mods/keep-me.jar"));
    EXPECT_TRUE(fs::exists(game_dir() / "config/options.txt"));
}

TEST_F(InstallService, AssemblyCleanupFollowsThePolicy) {
    // Cleanup is switched on and limited to mods, so old.jar goes while saves/world.dat, outside
    // that folder, stays. The run adds an 81 between 18 and 92.
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}), {{"cleanup", true}, {"managed", {"mods"}}});
    games.write("game_data/assembly/Main/mods/old.jar", "old");
    games.write("game_data/assembly/Main/saves/world.dat", "keep");
    install(profile(false));
    EXPECT_EQ(percents(), (std::vector<int>{3, 18, 81, 92, 99, 100}));
    EXPECT_FALSE(fs::exists(data_dir() / "mods/old.jar"));
    EXPECT_TRUE(fs::exists(data_dir() / "saves/world.dat"));
}

TEST_F(InstallService, OptionalModsAreABonus) {
    assembly(json::array({file("mods/a.jar", "/f/a.jar")}));
    host.add("/f/mini.jar", "mini");
    host.add_json("/api/optional-mods",
                  json::array({{{"id", "mini"}, {"title", "Mini"},
                                {"files", json::array({{{"url", host.url("/f/mini.jar")},
                                                        {"sha256", FakeFileHost::sha256("mini")}}})}}}));
    // Nothing selected: only the catalogue is asked for.
    install(profile(false));
    EXPECT_FALSE(fs::exists(game_dir() / "mods/mini.jar"));
    EXPECT_EQ(host.count("/f/mini.jar"), 0u);

    // The padded upper-case id must still match "mini" in the catalogue. The selection has to be
    // written before install(), which reads it for the same profile.
    optional_mods::write_selection(profile(), {" MINI "});
    shell->clear();
    install(profile(false));
    EXPECT_EQ(read_file(game_dir() / "mods/mini.jar"), "mini");
    auto d = details();
    EXPECT_NE(std::find(d.begin(), d.end(), "Downloading optional mods: 1"), d.end());

    // A failing catalogue does not fail the install.
    host.fail("/api/optional-mods", 1, 500);
    // The selection is still in place, so this run has a reason to need the catalogue that now
    // answers 500.
    EXPECT_EQ(install(profile(false)).stage, "ready");
}

// Servers named in Cyrillic lose every letter to "_" in their folder names;
// each still gets folders and a choice of optional mods of its own, and the
// folder they used to share is left as it was.
TEST_F(InstallService, ServersNamedBeyondAsciiKeepTheirOwnFiles) {
    host.add("/f/b.jar", "b");
    host.add("/f/mini.jar", "mini");
    host.add_json("/api/optional-mods",
                  json::array({{{"id", "mini"}, {"title", "Mini"},
                                {"files", json::array({{{"url", host.url("/f/mini.jar")},
                                                        {"sha256", FakeFileHost::sha256("mini")}}})}}}));
    // Cleanup makes sharing visible: if both servers used one folder, the winter install would
    // delete a.jar, and old.jar in the plain "_" folder would go as well.
    json managed = {{"cleanup", true}, {"managed", {"mods"}}};
    host.add_json("/summer.json", {{"payload", {{"files", json::array({file("mods/a.jar", "/f/a.jar")})},
                                                {"directory_policy", managed}}}});
    host.add_json("/winter.json", {{"payload", {{"files", json::array({file("mods/b.jar", "/f/b.jar")})},
                                                {"directory_policy", managed}}}});
    models::ServerProfile summer{.name = "Лето"};
    summer.manifest_url = host.url("/summer.json");
    models::ServerProfile winter{.name = "Зима"};
    winter.manifest_url = host.url("/winter.json");
    games.write("game_data/assembly/_/mods/old.jar", "old");
    games.write("game/assembly/_/saves/world/level.dat", "world");

    // Only summer chooses the mod; its absence from winter's game folder below shows that
    // selections are kept per server.
    optional_mods::write_selection(summer, {"mini"});
    install(summer);
    install(winter);

    // Both names reduce to "_", so a six-digit hexadecimal suffix tells them apart. The suffixes
    // are literals: changing a server name or the naming scheme means changing them, as existing
    // installs would also move to other folders.
    const fs::path summer_data = games / "game_data/assembly/_-f5aede";
    const fs::path winter_data = games / "game_data/assembly/_-ed5c0d";
    EXPECT_EQ(read_file(summer_data / "mods/a.jar"), "a");
    EXPECT_FALSE(fs::exists(summer_data / "mods/b.jar"));
    EXPECT_EQ(read_file(winter_data / "mods/b.jar"), "b");
    EXPECT_FALSE(fs::exists(winter_data / "mods/a.jar"));
    EXPECT_EQ(read_file(games / "game/assembly/_-f5aede/mods/mini.jar"), "mini");
    EXPECT_FALSE(fs::exists(games / "game/assembly/_-ed5c0d/mods/mini.jar"));
    EXPECT_EQ(read_file(games / "game_data/assembly/_/mods/old.jar"), "old");
    EXPECT_EQ(read_file(games / "game/assembly/_/saves/world/level.dat"), "world");
    // The old folder gains nothing either: no mods directory is created beside the saved world.
    EXPECT_FALSE(fs::exists(games / "game/assembly/_/mods"));
}

TEST_F(InstallService, BrokenDocumentsEndTheInstall) {
    host.add_json("/no-payload.json", {{"files", json::array()}});
    // Unlike a game manifest, an assembly manifest left empty by the platform filter is an error.
    host.add_json("/foreign.json", {{"payload", {{"files", json::array({file("natives-linux.jar", "/f/natives-linux.jar")})}}}});
    // The file entry is valid, so the unclosed bracket in the whitelist is what stops the install.
    host.add_json("/bad-glob.json", {{"payload", {{"files", json::array({file("a.jar", "/f/a.jar")})},
                                                  {"directory_policy", {{"whitelist", {"mods/[a-"}}}}}}});
    struct Case {
        std::optional<std::string> manifest;
        std::string error;
    };
    // An absent address and a blank one must give the same message, so whitespace alone counts as
    // empty.
    const std::vector<Case> cases = {
        {std::nullopt, "assembly manifestUrl is empty"},
        {"  ", "assembly manifestUrl is empty"},
        {host.url("/no-payload.json"), "assembly manifest payload is missing"},
        {host.url("/foreign.json"), "assembly manifest has no files for current platform"},
        {host.url("/bad-glob.json"), "invalid glob pattern: mods/[a-"},
    };
    // If install() returns normally, ADD_FAILURE records it and the loop goes on to the next case;
    // an exception that is not an Error leaves the loop and fails the test.
    for (const auto& c : cases) {
        auto p = profile(false);
        p.manifest_url = c.manifest;
        try {
            install(p);
            ADD_FAILURE() << c.error;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    // All cases share one game folder, so a single check at the end proves that none of them got
    // as far as storing the agent.
    EXPECT_FALSE(fs::exists(games / "javaagent"));
}

}  // namespace
}  // namespace vellora::services::launcher_install
