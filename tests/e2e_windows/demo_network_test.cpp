// The whole launcher core on Windows: the real vellora-cli.exe against the
// local demo network, which runs on the host beside Wine
// (scripts/test-windows-e2e.sh starts it and names its files here):
// two-factor sign-in, catalogue with live status, optional mods, install and
// an unchanged reinstall, then a launch up to a stand-in java.exe whose
// recorded command line is checked. The game folder's name has a space and
// Cyrillic letters, which must survive every step as UTF-16 paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "models/catalogue.hpp"
#include "platform/environment.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher/paths.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_java.hpp"
#include "support/sandbox.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::ServeSession;
using testing::TempDir;

// A path as the launcher writes it on a command line.
std::string windows_text(fs::path path) { return platform::path_text(path.make_preferred()); }

// The files of the running demo network, as Windows paths.
struct DemoNetworkFiles {
    fs::path env_file;  // the .env it wrote, pointing at its address
    fs::path output;    // its standard output, where the two-factor codes appear
};

std::optional<DemoNetworkFiles> running_demo_network() {
    auto env_file = platform::get_env("VELLORA_DEMO_ENV_FILE");
    auto output = platform::get_env("VELLORA_DEMO_OUTPUT");
    if (!env_file || env_file->empty() || !output || output->empty()) return std::nullopt;
    return DemoNetworkFiles{platform::utf8_path(*env_file), platform::utf8_path(*output)};
}

// The newest two-factor code the demo network printed.
std::string current_code(const fs::path& output) {
    static const std::regex code("two-factor code for secure: (\\d{6})");
    const std::string text = testing::read_file(output);
    std::string last;
    for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) last = (*it)[1];
    return last;
}

// The rest of the first argument that starts with `prefix`, or "".
std::string joined(const std::vector<std::string>& args, const std::string& prefix) {
    for (const auto& a : args) {
        if (a.starts_with(prefix)) return a.substr(prefix.size());
    }
    return "";
}

// The argument after `flag`, or "" when there is none.
std::string after(const std::vector<std::string>& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : "";
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        out.push_back(text.substr(start, at - start));
    }
    out.push_back(text.substr(start));
    return out;
}

TEST(WindowsDemoNetwork, SignInInstallAndLaunchThroughTheCli) {
    const auto demo = running_demo_network();
    if (!demo) GTEST_SKIP() << "the Linux demo network is not running: scripts/test-windows-e2e.sh starts it";
    ASSERT_TRUE(fs::exists(demo->env_file)) << windows_text(demo->env_file);
    ASSERT_NE(testing::read_file(demo->output).find("listening on"), std::string::npos);

    TempDir home;
    TempDir run;  // the working directory, where the launcher finds the .env
    fs::copy_file(demo->env_file, run / ".env");
    const fs::path game_root = home.path() / u8"Мои игры Vellora";
    const fs::path java = testing::write_fake_java(home.path() / u8"Внешняя Java" / "bin");
    const fs::path record = home / "java-command-line.txt";

    ServeSession s({{"HOME", platform::path_text(home.path())},
                    {"ALLOW_EXTERNAL_JAVA", "1"},
                    {"VELLORA_FAKE_JAVA_RECORD", platform::path_text(record)}},
                   platform::path_text(run.path()));

    const json two_factor =
        s.call(1, "login", {{"payload", {{"login", "secure"}, {"password", "secure12345"}, {"remember", true}}}});
    EXPECT_EQ(two_factor.value("err", ""), "TOTP_REQUIRED") << two_factor.dump();
    const json signed_in = s.call(2, "login",
                                  {{"payload",
                                    {{"login", "secure"}, {"password", "secure12345"}, {"remember", true},
                                     {"totpCode", current_code(demo->output)}}}});
    ASSERT_TRUE(signed_in.contains("ok")) << signed_in.dump() << s.stderr_text();
    EXPECT_EQ(signed_in["ok"]["profile"]["nickname"], "SecurePlayer");
    const json session = signed_in["ok"]["session"];

    const json assemblies = s.call(3, "fetch_assemblies");
    ASSERT_TRUE(assemblies.contains("ok")) << assemblies.dump();
    json magic;
    for (const auto& a : assemblies["ok"]) {
        if (a["name"] == "magic") magic = a;
    }
    ASSERT_FALSE(magic.is_null()) << assemblies.dump();
    EXPECT_EQ(magic["online"], true);
    EXPECT_EQ(magic["playersOnline"], 37);

    ASSERT_TRUE(s.call(4, "save_optional_mods", {{"profile", magic}, {"selected", {"minimap"}}}).contains("ok"));
    const json install_args = {{"profile", magic}, {"gameDirectory", platform::path_text(game_root)}};
    const json installed = s.call(5, "install_assembly", install_args, std::chrono::seconds(120));
    ASSERT_TRUE(installed.contains("ok")) << installed.dump() << s.stderr_text();
    EXPECT_EQ(installed["ok"]["stage"], "ready");
    const auto profile = models::ServerProfile::from_json(magic);
    const fs::path game_dir = services::launcher::assembly_game_directory(game_root, profile);
    EXPECT_TRUE(fs::exists(game_dir / "mods" / "optional-minimap.jar"));
    const json again = s.call(6, "install_assembly", install_args, std::chrono::seconds(120));
    ASSERT_TRUE(again.contains("ok")) << again.dump();
    EXPECT_TRUE(again["ok"]["detail"].get<std::string>().starts_with("Downloaded 0,")) << again.dump();

    json settings = s.call(7, "load_settings")["ok"];
    settings["gameDirectory"] = platform::path_text(game_root);
    settings["javaPath"] = platform::path_text(java);
    const json request = {{"profile", magic},
                          {"session", session},
                          {"login", "secure"},
                          {"password", "secure12345"},
                          {"settings", settings}};
    const json launched = s.call(8, "launch_minecraft", {{"request", request}}, std::chrono::seconds(120));
    ASSERT_TRUE(launched.contains("ok")) << launched.dump() << s.stderr_text();
    ASSERT_TRUE(s.wait_for(
        [](const json& l) { return l.contains("event") && l["event"] == "minecraft://state" && l["payload"] == false; },
        std::chrono::seconds(60)))
        << s.stderr_text();

    const auto recorded = testing::read_fake_java_record(record);
    ASSERT_FALSE(recorded.argv.empty()) << "java.exe did not run: " << s.stderr_text();
    const std::vector<std::string> args(recorded.argv.begin() + 1, recorded.argv.end());
    SCOPED_TRACE(recorded.line);
    EXPECT_TRUE(fs::equivalent(platform::utf8_path(recorded.argv[0]), java.parent_path() / "javaw.exe") ||
                fs::equivalent(platform::utf8_path(recorded.argv[0]), java))
        << recorded.argv[0];

    // The classpath: Windows paths in the game folder, joined by ';', each
    // one there; the client jar and the library among them.
    const std::string classpath = after(args, "-cp");
    ASSERT_FALSE(classpath.empty());
    bool client = false;
    bool library = false;
    for (const auto& entry : split(classpath, ';')) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(entry.starts_with(windows_text(game_root) + "\\"));
        EXPECT_EQ(entry.find('/'), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(platform::utf8_path(entry)));
        client = client || entry.ends_with("\\client.jar");
        library = library || entry.ends_with("\\demo-lib-1.0.jar");
    }
    EXPECT_TRUE(client && library) << classpath;

    // The agent jar and the natives folder are where the install put them.
    const std::string agent = joined(args, "-javaagent:");
    const auto jar_end = agent.find(".jar=");
    ASSERT_NE(jar_end, std::string::npos) << agent;
    EXPECT_TRUE(fs::is_regular_file(platform::utf8_path(agent.substr(0, jar_end + 4)))) << agent;
    EXPECT_TRUE(agent.ends_with("/api/v1/integrations/authlib/minecraft")) << agent;
    EXPECT_TRUE(fs::is_directory(platform::utf8_path(joined(args, "-Djava.library.path="))));

    // The main class comes after the Java options and before the game's.
    const auto main_class = std::find(args.begin(), args.end(), "demo.Game");
    ASSERT_NE(main_class, args.end());
    EXPECT_LT(std::find(args.begin(), args.end(), "-cp"), main_class);
    EXPECT_GT(std::find(args.begin(), args.end(), "--username"), main_class);

    EXPECT_EQ(after(args, "--username"), "SecurePlayer");
    EXPECT_EQ(after(args, "--gameDir"), windows_text(game_dir));
    EXPECT_TRUE(fs::is_directory(platform::utf8_path(after(args, "--gameDir"))));
    EXPECT_EQ(after(args, "--fml.forgeVersion"), "47.2.0");
    EXPECT_EQ(after(args, "--accessToken"), "demo-game-token-secure") << "the game's own session token";

    // Nothing else secret reaches the command line: not the password, not
    // the launcher's own tokens.
    const std::vector<std::string> secrets = {"secure12345", session["accessToken"], session["refreshToken"]};
    for (const auto& secret : secrets) {
        EXPECT_EQ(recorded.line.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace vellora
