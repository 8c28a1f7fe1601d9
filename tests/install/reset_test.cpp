/*
 * Checks how a server profile's name turns into folder and file names, and what the
 * reset_assembly_files command then deletes. The name tests call the path functions directly. The
 * reset tests lay out files under a temporary game directory, run the command through the command
 * table with JSON arguments, and look at what is left on disk. Those files are placed by literal
 * path, so a change to the naming rule breaks the reset tests too. The optional mods selection is
 * the exception: it lies in the launcher's own app directory, not the game directory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands/table.hpp"
#include "install_fixture.hpp"
#include "services/launcher/paths.hpp"
#include "services/optional_mods/optional_mods.hpp"

namespace vellora::services::launcher {
namespace {

namespace fs = std::filesystem;

TEST(AssemblyFolders, SanitiseTheName) {
    // A run of replaced characters, or of underscores, collapses to one underscore: the " #" in
    // "My Server #1" gives "My_Server_1", and the whole word plus space in "Сервер 2" gives "_2".
    // This function adds no hash; the suffix appears only in the folder names checked by the next
    // test.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  My Server #1  ", "My_Server_1"}, {"Сервер 2", "_2"}, {"", "default"}, {"   ", "default"},
        {"..", "default"},                   {"a.b-c_d", "a.b-c_d"}, {"__a__", "_a_"},
    };
    for (const auto& [name, folder] : cases) EXPECT_EQ(sanitize_assembly_name(name), folder) << name;
    models::ServerProfile p{.name = "Main"};
    EXPECT_EQ(assembly_data_directory("/g", p), fs::path("/g/game_data/assembly/Main"));
    EXPECT_EQ(assembly_game_directory("/g", p), fs::path("/g/game/assembly/Main"));
}

// ASCII names keep the folders they always had, whatever sanitising did to
// them; a name beyond ASCII adds six hex digits of its trimmed text's SHA-256.
// The locks and the verified index are named after the same folder.
TEST(AssemblyFolders, EveryServerHasItsOwn) {
    // The suffix depends on the exact trimmed text, so "Лето" and "лето" differ by case alone and
    // get different folders, while " Лето " shares the folder of "Лето". Trimming comes before the
    // check for non-ASCII characters, which is why "Main" with a no-break space gets no suffix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Main", "Main"},
        {"  My Server #1  ", "My_Server_1"},
        {"Hi-Tech 1.12", "Hi-Tech_1.12"},
        {"", "default"},
        {"   ", "default"},
        {"..", "default"},
        {"a.b-c_d", "a.b-c_d"},
        {"__a__", "_a_"},
        {"Main\u00a0", "Main"},  // a trailing no-break space is trimmed
        {"Лето", "_-f5aede"},
        {" Лето ", "_-f5aede"},
        {"лето", "_-f6ca66"},
        {"Зима", "_-ed5c0d"},
        {"Сервер 2", "_2-9041dc"},
    };
    const fs::path g = "/g";
    for (const auto& [name, folder] : cases) {
        models::ServerProfile p{.name = name};
        EXPECT_EQ(assembly_data_directory(g, p), g / "game_data/assembly" / folder) << name;
        EXPECT_EQ(assembly_game_directory(g, p), g / "game/assembly" / folder) << name;
        EXPECT_EQ(assembly_lock_file(g, p), g / "game_data/locks" / ("assembly-" + folder + ".lock")) << name;
        // The index lies outside both assembly folders, so removing those folders does not remove
        // it; a reset has to delete it separately.
        EXPECT_EQ(assembly_verified_index_file(g, p), g / "game_data/verified" / ("assembly-" + folder + ".index"))
            << name;
    }
}

using ResetAssembly = testing::InstallFixture;

TEST_F(ResetAssembly, RemovesBothFoldersAndTheSelection) {
    models::ServerProfile profile{.name = "Main"};
    games.write("game_data/assembly/Main/versions/x.json", "{}");
    games.write("game/assembly/Main/mods/a.jar", "a");
    games.write("game/assembly/Other/mods/b.jar", "b");
    games.write("game_data/verified/assembly-Main.index", "index");
    games.write("game_data/verified/assembly-Other.index", "index");
    // Written through the service, so the file gets the name that selection_file_name gives this
    // profile.
    optional_mods::write_selection(profile, {"a"});
    json args = {{"profile", {{"name", "Main"}}}, {"gameDirectory", games.path().string()}};
    for (int run = 0; run < 2; ++run) {  // the second run finds nothing and still succeeds
        auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
        ASSERT_TRUE(answer.ok) << answer.error;
    }
    EXPECT_FALSE(fs::exists(games / "game_data/assembly/Main"));
    // The whole folder can go even though the arguments do not mention player data, because it
    // holds nothing but a mod.
    EXPECT_FALSE(fs::exists(games / "game/assembly/Main"));
    EXPECT_TRUE(fs::exists(games / "game/assembly/Other/mods/b.jar"));
    EXPECT_FALSE(fs::exists(games / "game_data/verified/assembly-Main.index"));
    EXPECT_TRUE(fs::exists(games / "game_data/verified/assembly-Other.index"));
    EXPECT_FALSE(fs::exists(home.app_dir() / optional_mods::selection_file_name(profile)));
}

// The player's worlds, screenshots, options and server list outlive a reset
// unless the player asks for them to go as well; everything else of the
// server goes either way.
TEST_F(ResetAssembly, KeepsThePlayersOwnFilesUnlessAskedToDeleteThem) {
    const std::vector<std::string> players = {"game/assembly/Main/saves/World/level.dat",
                                              "game/assembly/Main/screenshots/2026-12-16.png",
                                              "game/assembly/Main/options.txt", "game/assembly/Main/servers.dat"};
    // Two of these are near misses: "options.txt.bak" and "mods/saves/x" resemble player files but
    // must go, so a player file is matched by its full name at the top of the game folder, not by
    // prefix or at any depth.
    const std::vector<std::string> servers = {
        "game/assembly/Main/mods/a.jar",        "game/assembly/Main/config/a.cfg",
        "game/assembly/Main/options.txt.bak",   "game/assembly/Main/mods/saves/x",
        "game_data/assembly/Main/versions/x.json",
    };
    struct Case {
        const char* name;
        // Null stands for leaving the argument out of the command, which must behave like false.
        json delete_player_data;
        bool kept;
    } cases[] = {
        {"not said", nullptr, true},
        {"keep", false, true},
        {"delete", true, false},
    };
    for (const auto& c : cases) {
        // Both sets are written again for each case, since the round before has deleted some of
        // them.
        for (const auto& file : players) games.write(file, "mine");
        for (const auto& file : servers) games.write(file, "server");
        json args = {{"profile", {{"name", "Main"}}}, {"gameDirectory", games.path().string()}};
        if (!c.delete_player_data.is_null()) args["deletePlayerData"] = c.delete_player_data;
        auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
        ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error;
        for (const auto& file : servers) EXPECT_FALSE(fs::exists(games / file)) << c.name << ": " << file;
        for (const auto& file : players) {
            EXPECT_EQ(fs::exists(games / file), c.kept) << c.name << ": " << file;
            if (c.kept) EXPECT_EQ(testing::read_file(games / file), "mine") << c.name << ": " << file;
        }
        // The folder itself survives only as the holder of the player's files; when those go too,
        // it must not stay behind empty.
        EXPECT_EQ(fs::exists(games / "game/assembly/Main"), c.kept) << c.name;
    }
}

// "Лето" and "Зима" once shared the folders "_" and the selection file
// "optional_mods_____.json": resetting one leaves the other's files, and
// leaves what the two used to share as it was.
TEST_F(ResetAssembly, LeavesAnotherCyrillicServerAndTheOldSharedFolder) {
    const models::ServerProfile summer{.name = "Лето"};
    const models::ServerProfile winter{.name = "Зима"};
    // The first three belong to "Зима", the others to the old shared folder "_", whose saves and
    // index must also stay.
    const std::vector<std::string> kept = {
        "game_data/assembly/_-ed5c0d/versions/x.json", "game/assembly/_-ed5c0d/saves/world/level.dat",
        "game_data/verified/assembly-_-ed5c0d.index",  "game_data/assembly/_/versions/x.json",
        "game/assembly/_/saves/world/level.dat",       "game_data/verified/assembly-_.index",
    };
    for (const auto& file : kept) games.write(file, "kept");
    games.write("game_data/assembly/_-f5aede/versions/x.json", "{}");
    games.write("game/assembly/_-f5aede/mods/a.jar", "mod");
    games.write("game_data/verified/assembly-_-f5aede.index", "index");
    optional_mods::write_selection(summer, {"a"});
    optional_mods::write_selection(winter, {"b"});
    std::ofstream(home.app_dir() / "optional_mods_____.json") << R"(["shared"])";

    json args = {{"profile", {{"name", "Лето"}}}, {"gameDirectory", games.path().string()}};
    auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
    ASSERT_TRUE(answer.ok) << answer.error;

    EXPECT_FALSE(fs::exists(games / "game_data/assembly/_-f5aede"));
    EXPECT_FALSE(fs::exists(games / "game/assembly/_-f5aede"));
    EXPECT_FALSE(fs::exists(games / "game_data/verified/assembly-_-f5aede.index"));
    // Also shows that the old shared selection file, which still holds "shared", is not read in
    // place of the deleted one.
    EXPECT_TRUE(optional_mods::read_selection(summer).empty());
    for (const auto& file : kept) EXPECT_EQ(testing::read_file(games / file), "kept") << file;
    EXPECT_EQ(optional_mods::read_selection(winter), (std::vector<std::string>{"b"}));
    EXPECT_EQ(testing::read_file(home.app_dir() / "optional_mods_____.json"), R"(["shared"])");
}

TEST_F(ResetAssembly, AFolderThatCannotBeRemovedNamesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "made to fail with a POSIX folder mode";
#else
    if (geteuid() == 0) GTEST_SKIP() << "root removes anything";
#endif
    games.write("game_data/assembly/Main/locked/file", "x");
    // Without write permission on the folder its entries can be listed but not unlinked, so the
    // removal fails at "locked/file".
    fs::permissions(games / "game_data/assembly/Main/locked", fs::perms::owner_read | fs::perms::owner_exec);
    json args = {{"profile", {{"name", "Main"}}}, {"gameDirectory", games.path().string()}};
    auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
    // Restored before the checks, so that the temporary directory can be cleaned up whatever they
    // find.
    fs::permissions(games / "game_data/assembly/Main/locked", fs::perms::owner_all);
    EXPECT_FALSE(answer.ok);
    // The message names the assembly folder the reset was asked to remove, not the nested "locked"
    // folder where it failed.
    EXPECT_EQ(answer.error, "failed to remove " + (games / "game_data/assembly/Main").string());
    EXPECT_EQ(answer.error_kind, ErrorKind::disk_permission);
}

}  // namespace
}  // namespace vellora::services::launcher
