// The JSON contract of the records shared with the UI and stored on disk.
#include <gtest/gtest.h>

#include <cmath>

#include "models/records.hpp"

namespace vellora::models {
namespace {

TEST(Records, SettingsFromEmptyObjectUsesPerFieldDefaults) {
    auto s = parse_record<LauncherSettings>("{}");
    EXPECT_EQ(s.language, "ru");
    EXPECT_EQ(s.game_directory, default_game_directory());
    EXPECT_EQ(s.java_path, default_java_path());
    EXPECT_EQ(s.ram_mb, 4096u);
    EXPECT_EQ(s.theme, "vellora-dark");
    // A stored file without the window flags reads them as off, unlike the default record.
    EXPECT_FALSE(s.auto_ram);
    EXPECT_FALSE(s.hide_launcher_on_game_start);
    EXPECT_FALSE(s.close_to_tray);
    EXPECT_FALSE(s.debug_console_enabled);
    auto d = LauncherSettings::defaults();
    EXPECT_TRUE(d.hide_launcher_on_game_start);
    EXPECT_TRUE(d.close_to_tray);
    // Discord presence stays on unless turned off, also in files written
    // before the switch existed.
    EXPECT_EQ(s.to_json()["discordPresence"], true);
    EXPECT_EQ(d.to_json()["discordPresence"], true);
    EXPECT_EQ(parse_record<LauncherSettings>(R"({"discordPresence":false})").to_json()["discordPresence"], false);
    // Joining the server on start is on for every server unless turned off
    // for it by name; older files have no list.
    EXPECT_TRUE(s.joins_on_start("Magic"));
    EXPECT_EQ(s.to_json()["joinOnStartOff"], ordered_json::array());
    auto off = parse_record<LauncherSettings>(R"({"joinOnStartOff":["Magic"]})");
    EXPECT_FALSE(off.joins_on_start("Magic"));
    EXPECT_TRUE(off.joins_on_start("Vanilla"));
}

TEST(Records, SettingsUiScaleIsAStepOfTenFrom80To150) {
    EXPECT_EQ(parse_record<LauncherSettings>("{}").ui_scale, 100u) << "older files have no scale";
    for (const char* good : {"80", "100", "150"}) {
        auto s = parse_record<LauncherSettings>(fmt::format(R"({{"uiScale":{}}})", good));
        EXPECT_EQ(s.to_json()["uiScale"].dump(), good);
    }
    for (const char* bad : {"70", "160", "105", "0", "-10", "\"120\""}) {
        try {
            parse_record<LauncherSettings>(fmt::format(R"({{"uiScale":{}}})", bad));
            ADD_FAILURE() << bad << " parsed";
        } catch (const Error& e) {
            EXPECT_NE(e.chain_text().find("`uiScale`"), std::string::npos) << bad << ": " << e.chain_text();
        }
    }
}

// The download speed limit is empty (none) unless set, also in files written
// before it existed; a value outside 0.1..1000 MB/s is refused naming the key.
TEST(Records, SettingsDownloadSpeedLimit) {
    struct Case {
        const char* json;
        std::optional<double> limit;
        bool refused;
    };
    const std::vector<Case> cases = {
        {R"({})", std::nullopt, false},
        {R"({"downloadSpeedLimit":null})", std::nullopt, false},
        {R"({"downloadSpeedLimit":20})", 20.0, false},
        {R"({"downloadSpeedLimit":0.1})", 0.1, false},
        {R"({"downloadSpeedLimit":1000})", 1000.0, false},
        {R"({"downloadSpeedLimit":0})", std::nullopt, true},
        {R"({"downloadSpeedLimit":-2})", std::nullopt, true},
        {R"({"downloadSpeedLimit":1000.5})", std::nullopt, true},
        {R"({"downloadSpeedLimit":"20"})", std::nullopt, true},
    };
    for (const auto& c : cases) {
        if (c.refused) {
            try {
                parse_record<LauncherSettings>(c.json);
                ADD_FAILURE() << c.json << " must be refused";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("downloadSpeedLimit"), std::string::npos) << e.what();
            }
            continue;
        }
        auto s = parse_record<LauncherSettings>(c.json);
        EXPECT_EQ(s.download_speed_limit, c.limit) << c.json;
        EXPECT_EQ(parse_record<LauncherSettings>(to_compact_text(s)), s) << c.json;
    }
    EXPECT_EQ(LauncherSettings::defaults().download_speed_limit, std::nullopt);
}

TEST(Records, LanguageForTheSystemsLocales) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"uk_UA.UTF-8"}, "uk"}, {{"en-US"}, "en"},       {{"ru_RU.KOI8-R"}, "ru"},    {{"EN_gb"}, "en"},
        {{"C", "uk"}, "uk"},     {{"de_DE", "fr"}, "ru"}, {{"be_BY@latin", "en"}, "en"}, {{}, "ru"},
        {{"ukr"}, "ru"},         {{""}, "ru"},
    };
    for (const auto& [locales, language] : cases) {
        EXPECT_EQ(models::language_for_locales(locales), language) << (locales.empty() ? "" : locales.front());
    }
}

TEST(Records, DefaultJavaPathFollowsThePlatform) {
    EXPECT_EQ(default_java_path(Platform::windows_x64()), "javaw.exe");
    EXPECT_EQ(default_java_path(Platform::linux_x64()), "java");
}

TEST(Records, SettingsWriteKeysInDeclarationOrderAndRoundTrip) {
    LauncherSettings s;
    s.language = "en";
    s.ram_mb = 8192;
    s.join_on_start_off = {"Magic", "Vanilla+"};
    auto text = to_compact_text(s);
    EXPECT_EQ(text.find("\"language\""), 1u);
    EXPECT_LT(text.find("\"gameDirectory\""), text.find("\"javaPath\""));
    EXPECT_LT(text.find("\"closeToTray\""), text.find("\"debugConsoleEnabled\""));
    EXPECT_EQ(parse_record<LauncherSettings>(text), s);
}

TEST(Records, ServerProfileAcceptsAliasesAndWritesCamelCase) {
    auto p = parse_record<ServerProfile>(
        R"({"name":"Main","server_name":"Main Server","minecraft_version":"1.20.1","online_port":"25570",
            "players_online":3,"unknown":true})");
    EXPECT_EQ(p.server_name, "Main Server");
    EXPECT_EQ(p.minecraft_version, "1.20.1");
    auto out = p.to_json();
    EXPECT_EQ(out["serverName"], "Main Server");
    EXPECT_FALSE(out.contains("server_name"));
    EXPECT_FALSE(out.contains("unknown"));
    EXPECT_TRUE(out["buildUrl"].is_null());  // optional fields are written as null
    EXPECT_EQ(out.size(), 15u);
    EXPECT_EQ(out.begin().key(), "name");
}

TEST(Records, RequiredKeysFailNamingTheKey) {
    struct Case {
        const char* what;
        std::function<void()> parse;
        const char* key;
    };
    std::vector<Case> cases = {
        {"catalogue entry without name", [] { parse_record<ServerProfile>(R"({"serverName":"x"})"); }, "`name`"},
        {"session without expiry", [] { parse_record<AuthSession>(R"({"accessToken":"t"})"); }, "`expiresAtUnix`"},
        {"optional mod without files", [] { parse_record<OptionalMod>(R"({"id":"a","title":"A"})"); }, "`files`"},
        {"news without title", [] { parse_record<NewsItem>(R"({"id":1})"); }, "`title`"},
        {"progress without percent", [] { parse_record<DownloadProgress>(R"({"stage":"x"})"); }, "`percent`"},
    };
    for (const auto& c : cases) {
        try {
            c.parse();
            ADD_FAILURE() << c.what << " parsed";
        } catch (const Error& e) {
            EXPECT_NE(e.chain_text().find(c.key), std::string::npos) << c.what << ": " << e.chain_text();
        }
    }
}

TEST(Records, WrongTypesAreRejected) {
    std::vector<std::string> bad = {
        R"({"name":"x","playersOnline":-1})",
        R"({"name":"x","playersOnline":4294967296})",
        R"({"name":"x","requiredRoleId":1.5})",
        R"({"name":5})",
    };
    for (const auto& text : bad) EXPECT_THROW(parse_record<ServerProfile>(text), Error) << text;
    EXPECT_THROW(parse_record<DownloadProgress>(R"({"stage":"x","percent":256})"), Error);
}

TEST(Records, SessionWithoutRefreshTokenWritesNull) {
    auto s = parse_record<AuthSession>(R"({"accessToken":"a","expiresAtUnix":-5})");
    EXPECT_FALSE(s.refresh_token);
    EXPECT_EQ(s.expires_at_unix, -5);
    EXPECT_EQ(to_compact_text(s), R"({"accessToken":"a","refreshToken":null,"expiresAtUnix":-5,"login":null})");
}

TEST(Records, UserProfileKeepsMoneyAndPassesDonateRolesThrough) {
    auto p = parse_record<UserProfile>(R"({"money":12.5,"donateRoles":[{"role_title":"VIP","x":[1]},3],"extra":1})");
    EXPECT_EQ(p.money, 12.5);
    auto out = p.to_json();
    EXPECT_EQ(out["money"], 12.5);
    EXPECT_EQ(to_compact(out["donateRoles"]), R"([{"role_title":"VIP","x":[1]},3])");
    EXPECT_FALSE(out.contains("extra"));
    EXPECT_EQ(to_compact_text(parse_record<UserProfile>("{}")),
              R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,"roleName":null,)"
              R"("roleColor":null,"money":null,"donateRoles":null})");
}

TEST(Records, NonFiniteMoneyIsWrittenAsNull) {
    UserProfile p;
    p.money = std::nan("");
    EXPECT_TRUE(p.to_json()["money"].is_null());
    p.money = INFINITY;
    EXPECT_EQ(to_compact(p.to_json()).find("inf"), std::string::npos);
}

TEST(Records, NestedRecordsParseFromParsedJson) {
    json request = json::parse(R"({
        "profile": {"name": "Main"},
        "session": {"accessToken": "t", "expiresAtUnix": 1},
        "login": "", "password": "",
        "settings": {"ramMb": 2048}
    })");
    auto r = LaunchRequest::from_json(request);
    EXPECT_EQ(r.profile.name, "Main");
    EXPECT_EQ(r.settings.ram_mb, 2048u);
    EXPECT_EQ(r.settings.language, "ru");
    request.erase("password");
    EXPECT_THROW(LaunchRequest::from_json(request), Error);
}

TEST(Records, PrettyTextUsesTwoSpacesAndNoTrailingNewline) {
    auto text = to_pretty_text(GmlCredentials{"steve", "pw"});
    EXPECT_EQ(text, "{\n  \"login\": \"steve\",\n  \"password\": \"pw\"\n}");
}

}  // namespace
}  // namespace vellora::models
