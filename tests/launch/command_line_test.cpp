// Rules, templates and the final command line of a launch.
#include <gtest/gtest.h>

#include "services/launcher_runtime/classpath.hpp"
#include "services/launcher_runtime/command_line.hpp"
#include "services/launcher_runtime/rules.hpp"
#include "services/launcher_runtime/version.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;
using vellora::testing::TempDir;

namespace {

// Parses the rules and passes them on as a pointer and a length. The parsed list stays in a local
// variable because that view refers to its elements and must not outlive it.
bool allows(const char* rules, const json& features, const Platform& platform) {
    const json list = json::parse(rules);
    const auto& array = list.get_ref<const json::array_t&>();
    return rules_allow({array.data(), array.size()}, &features, platform);
}

}  // namespace

TEST(RulesAllow, OperatingSystemProcessorAndFeatures) {
    // An empty list allows. Otherwise at least one rule has to match, and a later match overrides
    // an earlier one: "allow" followed by "disallow" for Linux ends as false there and stays true
    // on Windows.
    struct Case {
        const char* rules;
        bool windows;  // on Windows x64
        bool linux;    // on Linux x64
    };
    // Names of systems are trimmed and compared without case, but the action is not: "Allow"
    // permits nothing, while a missing action counts as allow. An "os" that is not an object sets
    // no condition, so the plain string "windows" passes on Linux too. A feature that is switched
    // off fails a rule asking for true and satisfies one asking for false; a value that is not a
    // boolean does not hold the rule back.
    const Case cases[] = {
        {R"([])", true, true},
        {R"([5])", false, false},
        {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
        {R"([{"action":"allow","os":{"name":"Windows "}}])", true, false},
        {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", false, false},
        {R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
        {R"([{"action":"allow","os":{"arch":"x86_64"}}])", true, true},
        {R"([{"action":"allow","os":"windows"}])", true, true},
        {R"([{"action":"Allow"}])", false, false},
        {R"([{"os":{"name":"windows"}}])", true, false},
        {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true, false},
        {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", false, false},
        {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", true, true},
        {R"([{"action":"allow","features":{"unknown_feature":"yes"}}])", true, true},
    };
    const json features = launch_features();
    for (const auto& c : cases) {
        EXPECT_EQ(allows(c.rules, features, Platform::windows_x64()), c.windows) << c.rules;
        EXPECT_EQ(allows(c.rules, features, Platform::linux_x64()), c.linux) << c.rules;
    }
}

TEST(Templates, SubstitutionAndSpecs) {
    const Variables vars{{"auth_player_name", "Steve"}, {"a", "1"}};
    // A placeholder without a variable stays in the text as written instead of becoming empty.
    EXPECT_EQ(substitute_vars("${auth_player_name}_${no_such_name}", vars), "Steve_${no_such_name}");
    // Numbers are skipped both at the top level and inside a value list. An object without rules
    // applies everywhere, and so does one whose rules are not an array. The demo argument drops
    // out on both platforms because that feature is off.
    const json specs = json::parse(R"([
        "--name", "${auth_player_name}", 7,
        {"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-Dwin=${a}"},
        {"rules":[{"action":"allow","os":{"name":"linux"}}],"value":["-Dlin=${a}", 3, "-Dx"]},
        {"value":"-Dalways"},
        {"rules":"not an array","value":"-Dloose"},
        {"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}
    ])");
    const auto& array = specs.get_ref<const json::array_t&>();
    const json features = launch_features();
    EXPECT_EQ(evaluate_argument_spec({array.data(), array.size()}, vars, &features, Platform::windows_x64()),
              (std::vector<std::string>{"--name", "Steve", "-Dwin=1", "-Dalways", "-Dloose"}));
    EXPECT_EQ(evaluate_argument_spec({array.data(), array.size()}, vars, &features, Platform::linux_x64()),
              (std::vector<std::string>{"--name", "Steve", "-Dlin=1", "-Dx", "-Dalways", "-Dloose"}));
}

TEST(Templates, ArgPairsAndHeapFilter) {
    // Covers each state a flag can be in: --username has a value that gets replaced, --uuid stands
    // last without one and receives it, and --accessToken is absent and appended as a pair. The
    // empty --xuid value adds nothing, not even the flag.
    std::vector<std::string> game{"--username", "x", "--uuid"};
    ensure_arg_pair(game, "--username", "Steve");
    ensure_arg_pair(game, "--uuid", "u-1");
    ensure_arg_pair(game, "--accessToken", "tok");
    ensure_arg_pair(game, "--xuid", "");
    EXPECT_EQ(game, (std::vector<std::string>{"--username", "Steve", "--uuid", "u-1", "--accessToken", "tok"}));
    // Heap flags from the version document are removed because the launch sets its own. The match
    // is case-sensitive, so "-xmx1" stays.
    EXPECT_EQ(filtered_jvm_args({"-Xmx2G", "-XX:+UseG1GC", "-Xms1G", "-xmx1"}),
              (std::vector<std::string>{"-XX:+UseG1GC", "-xmx1"}));
    struct Case {
        std::uint32_t ram, initial, maximum;
    };
    // The maximum never falls below 1024 MB, so 512 is raised. The initial size follows the
    // maximum up to 2048 MB: 1500 gives 1500 for both, 8192 starts at 2048.
    for (const Case c : {Case{512, 1024, 1024}, Case{8192, 2048, 8192}, Case{1500, 1500, 1500}}) {
        auto heap = heap_sizes(c.ram);
        EXPECT_EQ(heap.initial_mb, c.initial) << c.ram;
        EXPECT_EQ(heap.maximum_mb, c.maximum) << c.ram;
    }
}

// A loader version inheriting from a vanilla one, with per-platform parts.
class VersionChain : public ::testing::Test {
protected:
    // Runs before each test of the fixture and fills fresh folders, so a test may change the files
    // freely.
    void SetUp() override {
        // The parent document. Its own -Xmx2G must give way to the launch's heap size, and --width
        // must not appear because custom resolution is off.
        data.write("versions/1.20.1/1.20.1.json", R"({
            "id": "1.20.1", "mainClass": "net.minecraft.client.main.Main", "assetIndex": {"id": "5"},
            "libraries": [
              {"downloads": {"artifact": {"path": "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"}}},
              {"name": "org.lwjgl:lwjgl:3.3.1"},
              {"name": "org.lwjgl:lwjgl-win:3.3.1", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
              {"name": "org.lwjgl:lwjgl-linux:3.3.1", "rules": [{"action": "allow", "os": {"name": "linux"}}]}
            ],
            "arguments": {
              "jvm": [
                {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-XX:HeapDumpPath=dump.hprof"},
                "-Djava.library.path=${natives_directory}", "-cp", "${classpath}", "-Xmx2G"
              ],
              "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                       "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                       "--assetIndex", "${assets_index_name}",
                       {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
                        "value": ["--width", "${resolution_width}"]}]
            }
        })");
        // The child repeats the brigadier library to show that the merged classpath lists it once,
        // and it uses ${library_directory}, for which the launch has no variable.
        data.write("versions/1.20.1-forge/1.20.1-forge.json", R"({
            "id": "1.20.1-forge", "inheritsFrom": "1.20.1", "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
            "libraries": [
              {"downloads": {"artifact": {"path": "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"}}},
              {"name": "net.minecraftforge:fmlloader:47.2.0"}
            ],
            "arguments": {"jvm": ["-DlibraryDirectory=${library_directory}"], "game": ["--launchTarget", "forgeclient"]}
        })");
        // The jars of both platforms are on disk, so a jar absent from the classpath was left out
        // by its rule and not for want of a file.
        for (const char* jar : {"com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                                "org/lwjgl/lwjgl-win/3.3.1/lwjgl-win-3.3.1.jar",
                                "org/lwjgl/lwjgl-linux/3.3.1/lwjgl-linux-3.3.1.jar",
                                "net/minecraftforge/fmlloader/47.2.0/fmlloader-47.2.0.jar"}) {
            data.write(std::string("libraries/") + jar, "jar");
        }
        // The client jar lies in the loader's folder, not in the parent's, because the classpath
        // is collected for the loader's version file.
        data.write("versions/1.20.1-forge/client.jar", "jar");
        auth.username = "Steve";
        auth.uuid = "uuid-1";
        auth.access_token = "token-1";
    }

    // Goes through the launch in its real order: merge the two documents, collect the classpath,
    // build the variables, assemble the line. Each step needs the result before it, as
    // ${classpath} and ${assets_index_name} get their values from the first two.
    std::vector<std::string> command_line(const Platform& platform) {
        const fs::path version_json = data / "versions/1.20.1-forge/1.20.1-forge.json";
        auto merged = load_merged_version_object(version_json, data.path());
        EXPECT_TRUE(merged);
        const auto classpath = collect_classpath_entries(data.path(), version_json, *merged, platform);
        const LaunchPaths paths{data.path(), game.path()};
        const auto vars = launch_variables(auth, "1.20.1-forge", paths, assets_index_name(*merged, "1.20.1-forge"),
                                           classpath, platform);
        // The 3000 is the memory in MB; it comes out as -Xms2048M and -Xmx3000M.
        return assemble_command_line(*merged, *trimmed_string(*merged, "mainClass"), vars, launch_features(), 3000,
                                     "-javaagent:/agent.jar=https://gml/authlib", auth, platform);
    }

    // Formats the path with the same helper as the other classpath expectations, so separators
    // match on the system running the test.
    std::string lib(const char* relative) const { return vellora::testing::native_text(data / "libraries" / relative); }

    TempDir data;
    // A folder apart from the data folder, so that swapping the two would show up in --gameDir or
    // --assetsDir.
    TempDir game;
    GameAuth auth;
};

TEST_F(VersionChain, CommandLineOnEachPlatform) {
    struct Case {
        Platform platform;
        const char* platform_jar;
        std::string separator;
        std::vector<std::string> platform_jvm;
    };
    // The separator belongs to the platform passed in, not to the system running the test, so both
    // lines can be checked on either one.
    const std::vector<Case> cases = {
        {Platform::windows_x64(), "org/lwjgl/lwjgl-win/3.3.1/lwjgl-win-3.3.1.jar", ";", {"-XX:HeapDumpPath=dump.hprof"}},
        {Platform::linux_x64(), "org/lwjgl/lwjgl-linux/3.3.1/lwjgl-linux-3.3.1.jar", ":", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform.os_name());
        // The parent's libraries come first, then what the child adds, and the client jar closes
        // the list.
        const std::string classpath = lib("com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar") + c.separator +
                                      lib("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar") + c.separator + lib(c.platform_jar) +
                                      c.separator + lib("net/minecraftforge/fmlloader/47.2.0/fmlloader-47.2.0.jar") +
                                      c.separator + vellora::testing::native_text(data / "versions/1.20.1-forge/client.jar");
        // The agent and the heap flags precede all JVM arguments from the documents.
        std::vector<std::string> expected{"-javaagent:/agent.jar=https://gml/authlib", "-Xms2048M", "-Xmx3000M"};
        // The rule-bound argument is the first in the parent's list, so it belongs here, ahead of
        // the library path; on Linux nothing is inserted.
        expected.insert(expected.end(), c.platform_jvm.begin(), c.platform_jvm.end());
        // JVM arguments run up to the main class, parent before child, and the game arguments
        // follow in the same order. The library directory placeholder stays unreplaced. From
        // --uuid on, the pairs are appended because neither document has them, while --username is
        // already there and keeps its place.
        for (std::string arg : {"-Djava.library.path=" + (data / "natives").string(), std::string("-cp"), classpath,
                                std::string("-DlibraryDirectory=${library_directory}"),
                                std::string("cpw.mods.bootstraplauncher.BootstrapLauncher"),
                                std::string("--username"), std::string("Steve"), std::string("--version"),
                                std::string("1.20.1-forge"), std::string("--gameDir"), game.path().string(),
                                std::string("--assetsDir"), (data / "assets").string(), std::string("--assetIndex"),
                                std::string("5"), std::string("--launchTarget"), std::string("forgeclient"),
                                std::string("--uuid"), std::string("uuid-1"), std::string("--accessToken"),
                                std::string("token-1"), std::string("--userType"), std::string("Mojang"),
                                std::string("--clientId"), std::string("clientId"), std::string("--xuid"),
                                std::string("xuid")}) {
            expected.push_back(arg);
        }
        EXPECT_EQ(command_line(c.platform), expected);
    }
}

TEST(LegacyArguments, SplitAfterSubstitution) {
    // The old format is one string in place of lists. Its leading and trailing blanks must not
    // turn into empty arguments.
    const json merged = json::parse(R"({"minecraftArguments":"  --username ${auth_player_name} --gameDir ${game_directory}  "})");
    GameAuth auth;
    // The space is the point of the test. Substituted first, the text splits into "--username",
    // "Alex" and "Smith"; the pair step then replaces only "Alex" by the full name, and "Smith"
    // remains as an argument of its own.
    auth.username = "Alex Smith";
    auth.uuid = "u";
    auth.access_token = "t";
    const Variables vars{{"auth_player_name", auth.username}, {"game_directory", "/g"}};
    // The 512 MB are raised to 1024 for both heap flags. The document lists no JVM arguments, so
    // the main class follows the heap flags directly.
    auto args = assemble_command_line(merged, "Main", vars, launch_features(), 512, "-javaagent:a=b", auth,
                                      Platform::linux_x64());
    // The name with a space splits like the original launcher does, then the
    // identity pair puts the whole name back after --username.
    const std::vector<std::string> expected{"-javaagent:a=b", "-Xms1024M", "-Xmx1024M", "Main", "--username",
                                            "Alex Smith", "Smith", "--gameDir", "/g", "--uuid", "u",
                                            "--accessToken", "t", "--userType", "Mojang", "--clientId", "clientId",
                                            "--xuid", "xuid"};
    EXPECT_EQ(args, expected);
}
