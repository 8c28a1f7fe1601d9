#include <gtest/gtest.h>

#include "commands/table.hpp"
#include "install_fixture.hpp"
#include "services/launcher/paths.hpp"
#include "services/optional_mods/optional_mods.hpp"

namespace vellora::services::launcher {
namespace {

namespace fs = std::filesystem;

TEST(AssemblyFolders, SanitiseTheName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  My Server #1  ", "My_Server_1"}, {"Сервер 2", "_2"}, {"", "default"}, {"   ", "default"},
        {"..", "default"},                   {"a.b-c_d", "a.b-c_d"}, {"__a__", "_a_"},
    };
    for (const auto& [name, folder] : cases) EXPECT_EQ(sanitize_assembly_name(name), folder) << name;
    models::ServerProfile p{.name = "Main"};
    EXPECT_EQ(assembly_data_directory("/g", p), fs::path("/g/game_data/assembly/Main"));
    EXPECT_EQ(assembly_game_directory("/g", p), fs::path("/g/game/assembly/Main"));
}

using ResetAssembly = testing::InstallFixture;

TEST_F(ResetAssembly, RemovesBothFoldersAndTheSelection) {
    models::ServerProfile profile{.name = "Main"};
    games.write("game_data/assembly/Main/versions/x.json", "{}");
    games.write("game/assembly/Main/mods/a.jar", "a");
    games.write("game/assembly/Other/mods/b.jar", "b");
    games.write("game_data/verified/assembly-Main.index", "index");
    games.write("game_data/verified/assembly-Other.index", "index");
    optional_mods::write_selection(profile, {"a"});
    json args = {{"profile", {{"name", "Main"}}}, {"gameDirectory", games.path().string()}};
    for (int run = 0; run < 2; ++run) {  // the second run finds nothing and still succeeds
        auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
        ASSERT_TRUE(answer.ok) << answer.error;
    }
    EXPECT_FALSE(fs::exists(games / "game_data/assembly/Main"));
    EXPECT_FALSE(fs::exists(games / "game/assembly/Main"));
    EXPECT_TRUE(fs::exists(games / "game/assembly/Other/mods/b.jar"));
    EXPECT_FALSE(fs::exists(games / "game_data/verified/assembly-Main.index"));
    EXPECT_TRUE(fs::exists(games / "game_data/verified/assembly-Other.index"));
    EXPECT_FALSE(fs::exists(home.app_dir() / optional_mods::selection_file_name(profile)));
}

TEST_F(ResetAssembly, AFolderThatCannotBeRemovedNamesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "made to fail with a POSIX folder mode";
#else
    if (geteuid() == 0) GTEST_SKIP() << "root removes anything";
#endif
    games.write("game_data/assembly/Main/locked/file", "x");
    fs::permissions(games / "game_data/assembly/Main/locked", fs::perms::owner_read | fs::perms::owner_exec);
    json args = {{"profile", {{"name", "Main"}}}, {"gameDirectory", games.path().string()}};
    auto answer = commands::run_command(*commands::find_command("reset_assembly_files"), *app, "main", args);
    fs::permissions(games / "game_data/assembly/Main/locked", fs::perms::owner_all);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "failed to remove " + (games / "game_data/assembly/Main").string());
}

}  // namespace
}  // namespace vellora::services::launcher
