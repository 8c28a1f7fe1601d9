// Joining the catalogue entry's game server when the game starts: the
// checked address and the command lines of the public 1.20.1 and 1.16.5
// client version documents. tests/launch/versions holds their members as
// published (arguments, ids, asset index, main class...) with an empty
// library list: the libraries play no part in the arguments.
#include <gtest/gtest.h>

#include <algorithm>

#include "services/launcher_runtime/command_line.hpp"
#include "services/launcher_runtime/join_target.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;

namespace {

// Assembles whole command lines and compares them argument by argument, then checks which
// catalogue entries lead to a server at all. The helpers fix the identity, paths, memory and
// platform, so the expected lists vary only with the document and the target. A document is read
// by its id, turned into launch variables and then into arguments; a null target means that the
// game starts at its menu. join_decision comes before that step: it holds either a JoinTarget or
// the text of why there is none, and a refused address must give the same command line as the
// menu.
json version_document(const std::string& id) {
    return json::parse(vellora::testing::read_file(fs::path(VELLORA_SOURCE_DIR) / "tests/launch/versions" / (id + ".json")));
}

models::ServerProfile entry(std::optional<std::string> host, std::optional<std::string> port) {
    models::ServerProfile profile;
    // The last test turns joining off by this name, so the two must stay the same.
    profile.name = "Magic";
    profile.online_host = std::move(host);
    profile.online_port = std::move(port);
    return profile;
}

// The command line of `document` on Linux, joining `target` when given.
std::vector<std::string> command_line(const json& document, const JoinTarget* target) {
    // The client id and xuid keep their defaults, which appear in the expected lists as "clientId"
    // and "xuid".
    GameAuth auth;
    auth.username = "Steve";
    auth.uuid = "uuid-1";
    auth.access_token = "token-1";
    const std::string id = document.at("id").get<std::string>();
    // The first path holds natives and assets, and the second is the game directory.
    const LaunchPaths paths{"/data", "/game"};
    const Variables vars = launch_variables(auth, id, paths, assets_index_name(document, id), {"/lib/a.jar"},
                                            Platform::linux_x64());
    // The 2048 becomes both -Xms2048M and -Xmx2048M.
    return assemble_command_line(document, "net.minecraft.client.main.Main", vars, launch_features(), 2048,
                                 "-javaagent:/agent.jar=https://gml/authlib", auth, Platform::linux_x64(), target);
}

// The head is taken by value, so one menu list can be extended for several cases without changing.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TEST(JoinOnStart, CommandLinesOfThePublicDocuments) {
    // Joined by fs::path so that the separator is the host's own, as it is in the arguments under
    // test.
    const std::string quick_play_path = (fs::path("/game") / "quickPlay").string();
    const std::string natives = (fs::path("/data") / "natives").string();
    const std::string assets = (fs::path("/data") / "assets").string();
    const std::vector<std::string> jvm_1201 = {"-javaagent:/agent.jar=https://gml/authlib",
                                               "-Xms2048M",
                                               "-Xmx2048M",
                                               "-Djava.library.path=" + natives,
                                               "-Djna.tmpdir=" + natives,
                                               "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + natives,
                                               "-Dio.netty.native.workdir=" + natives,
                                               "-Dminecraft.launcher.brand=Vellora Launcher",
                                               "-Dminecraft.launcher.version=0.1.0",
                                               "-cp",
                                               "/lib/a.jar",
                                               "net.minecraft.client.main.Main"};
    // Shorter than the list for 1.20.1: of the arguments that name the natives folder, this
    // version has only java.library.path.
    const std::vector<std::string> jvm_1165 = {"-javaagent:/agent.jar=https://gml/authlib",
                                               "-Xms2048M",
                                               "-Xmx2048M",
                                               "-Djava.library.path=" + natives,
                                               "-Dminecraft.launcher.brand=Vellora Launcher",
                                               "-Dminecraft.launcher.version=0.1.0",
                                               "-cp",
                                               "/lib/a.jar",
                                               "net.minecraft.client.main.Main"};
    // The order counts, since the lists are compared as a whole. This document places the client
    // id and xuid itself, so they must not be appended a second time.
    const std::vector<std::string> menu_1201 = joined(
        jvm_1201, {"--username", "Steve", "--version", "1.20.1", "--gameDir", "/game", "--assetsDir", assets,
                   "--assetIndex", "5", "--uuid", "uuid-1", "--accessToken", "token-1", "--clientId", "clientId",
                   "--xuid", "xuid", "--userType", "Mojang", "--versionType", "release"});
    // 1.16.5 has no client id or xuid in its template: the identity pairs append them.
    const std::vector<std::string> menu_1165 = joined(
        jvm_1165, {"--username", "Steve", "--version", "1.16.5", "--gameDir", "/game", "--assetsDir", assets,
                   "--assetIndex", "1.16", "--uuid", "uuid-1", "--accessToken", "token-1", "--userType", "Mojang",
                   "--versionType", "release", "--clientId", "clientId", "--xuid", "xuid"});
    const JoinTarget play{"play.example", 25565};
    // An IPv6 address shows the difference between the two forms: quick play needs
    // [2001:db8::1]:25570 in one argument, while --server takes the address without brackets and
    // the port apart.
    const JoinTarget ipv6{"2001:db8::1", 25570};

    struct Case {
        const char* document;
        const JoinTarget* target;
        std::vector<std::string> expected;
    };
    // For each document the menu comes first and the joins only add to its end. The port is
    // written out even when it is 25565.
    const Case cases[] = {
        {"1.20.1", nullptr, menu_1201},
        {"1.20.1", &play,
         joined(menu_1201, {"--quickPlayPath", quick_play_path, "--quickPlayMultiplayer", "play.example:25565"})},
        {"1.20.1", &ipv6,
         joined(menu_1201, {"--quickPlayPath", quick_play_path, "--quickPlayMultiplayer", "[2001:db8::1]:25570"})},
        {"1.16.5", nullptr, menu_1165},
        {"1.16.5", &play, joined(menu_1165, {"--server", "play.example", "--port", "25565"})},
        {"1.16.5", &ipv6, joined(menu_1165, {"--server", "2001:db8::1", "--port", "25570"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + (c.target ? " joining " + c.target->address() : " at the menu"));
        const json document = version_document(c.document);
        EXPECT_EQ(command_line(document, c.target), c.expected);
    }
    // This answer is what separates the two forms above: quick play for 1.20.1, and --server with
    // --port for 1.16.5.
    EXPECT_TRUE(offers_quick_play_join(version_document("1.20.1")));
    EXPECT_FALSE(offers_quick_play_join(version_document("1.16.5")));
}

TEST(JoinOnStart, OnlyTheMultiplayerQuickPlayArgumentDecides) {
    // A document whose only quick-play argument is the single-player one does
    // not offer joining a server: it gets --server/--port, and nothing of
    // quick play turns on.
    const json document = json::parse(R"({"id":"x","arguments":{"game":["--version","${version_name}",
        {"rules":[{"action":"allow","features":{"has_quick_plays_support":true}}],"value":["--quickPlayPath","p"]},
        {"rules":[{"action":"allow","features":{"is_quick_play_singleplayer":true}}],"value":["--quickPlaySingleplayer","w"]},
        {"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":false}}],"value":"--notJoining"}]}})");
    EXPECT_FALSE(offers_quick_play_join(document));
    const JoinTarget target{"10.0.0.5", 25570};
    const auto args = command_line(document, &target);
    // What comes before the main class belongs to the JVM and plays no part here.
    const auto main_class = std::find(args.begin(), args.end(), "net.minecraft.client.main.Main");
    // Stops here if the class is missing, because the next step goes one past it.
    ASSERT_NE(main_class, args.end());
    // --notJoining stays because its rule wants the multiplayer feature to be false, and a join
    // through --server leaves it so. The identity pairs that the document lacks follow, and the
    // server comes last.
    EXPECT_EQ(std::vector<std::string>(main_class + 1, args.end()),
              (std::vector<std::string>{"--version", "x", "--notJoining", "--username", "Steve", "--uuid", "uuid-1",
                                        "--accessToken", "token-1", "--userType", "Mojang", "--clientId", "clientId",
                                        "--xuid", "xuid", "--server", "10.0.0.5", "--port", "25570"}));
}

TEST(JoinOnStart, CheckedAddresses) {
    struct Case {
        std::optional<std::string> host;
        // Without a port here, one written in the host is used, or else 25565.
        std::optional<std::string> port;
        std::optional<JoinTarget> expected;  // nullopt: the game starts at the menu
    };
    // One character over the 63 that a DNS label may have.
    const std::string long_label(64, 'a');
    // The three dots make 254 characters in labels of 63, 63, 63 and 62. Each label is within its
    // limit, so only the total, one over 253, can be the reason to refuse it.
    const std::string long_host = std::string(251, 'a').insert(63, ".").insert(127, ".").insert(191, ".");
    const Case cases[] = {
        {"play.example", "25565", JoinTarget{"play.example", 25565}},
        {" Play-1.Example ", std::nullopt, JoinTarget{"Play-1.Example", 25565}},
        {"10.0.0.5:25570", std::nullopt, JoinTarget{"10.0.0.5", 25570}},
        {"[2001:db8::1]:25570", std::nullopt, JoinTarget{"2001:db8::1", 25570}},
        {"::ffff:10.0.0.5", "1", JoinTarget{"::ffff:10.0.0.5", 1}},
        {"localhost", "65535", JoinTarget{"localhost", 65535}},
        // Hostile or broken values: nothing reaches the command line.
        {std::nullopt, "25565", std::nullopt},
        {"", "25565", std::nullopt},
        {"   ", "25565", std::nullopt},
        {"play example", "25565", std::nullopt},
        {"-Dx=y", "25565", std::nullopt},
        {"--server", "25565", std::nullopt},
        {"play.example", "-Dx=y", std::nullopt},
        {"play.example", "0", std::nullopt},
        {"play.example", "70000", std::nullopt},
        {"play.example", "+25565", std::nullopt},
        {"play.example", "25565 --demo", std::nullopt},
        {"play.example\n--demo", "25565", std::nullopt},
        {"play..example", "25565", std::nullopt},
        {"play.example.", "25565", std::nullopt},
        {"-play.example", "25565", std::nullopt},
        {"play_1.example", "25565", std::nullopt},
        {long_label + ".example", "25565", std::nullopt},
        {long_host, "25565", std::nullopt},
        {"10.0.0.5:abc", std::nullopt, std::nullopt},
        {"2001:db8::1::2", "25565", std::nullopt},
        {"2001:db8:1", "25565", std::nullopt},
        {"fe80::1%eth0", "25565", std::nullopt},
        {"::ffff:300.0.0.5", "25565", std::nullopt},
    };
    // Default settings turn no server off, so a refusal here comes from the address.
    const models::LauncherSettings settings;
    const json document = version_document("1.20.1");
    const auto menu = command_line(document, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.value_or("(no host)") + " / " + c.port.value_or("(no port)"));
        const JoinDecision decision = join_decision(entry(c.host, c.port), settings);
        // Null when the decision holds the reason and not a target.
        const auto* target = std::get_if<JoinTarget>(&decision);
        if (c.expected) {
            // The reason is read only when the assertion fails, and then the decision does hold
            // text.
            ASSERT_NE(target, nullptr) << std::get<std::string>(decision);
            EXPECT_EQ(*target, *c.expected);
        } else {
            EXPECT_EQ(target, nullptr);
            // A refusal must say why.
            EXPECT_FALSE(std::get<std::string>(decision).empty());
            EXPECT_EQ(command_line(document, target), menu);
        }
    }
}

TEST(JoinOnStart, ThePlayerTurnsItOffPerServer) {
    models::LauncherSettings settings;
    // The name stands second, so the whole list has to be searched and not only its first entry.
    settings.join_on_start_off = {"Other", "Magic"};
    const JoinDecision off = join_decision(entry("play.example", "25565"), settings);
    // The address is a good one, so the setting alone decides, and the reason says so.
    EXPECT_EQ(std::get<std::string>(off), "joining the server on start is turned off");
    // Names are compared with their letter case: "magic" does not turn off "Magic".
    settings.join_on_start_off = {"Other", "magic"};
    EXPECT_TRUE(std::holds_alternative<JoinTarget>(join_decision(entry("play.example", "25565"), settings)));
}
