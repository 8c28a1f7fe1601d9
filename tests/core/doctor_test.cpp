// `vellora-cli doctor` against a fake network with one address down and a
// clock ten minutes off, with two installed assemblies; and the diagnostic
// bundle it writes, which must hold none of the player's secrets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "models/settings.hpp"
#include "services/api/account_files.hpp"
#include "services/diagnostics/local_checks.hpp"
#include "services/hwid/hwid.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/storage.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_java.hpp"
#include "support/fake_keyring.hpp"
#include "support/fake_network.hpp"
#include "support/sandbox.hpp"
#include "support/zip_entries.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;

// Made-up secrets, each a distinctive string, so that finding one anywhere in the bundle proves a
// leak. They are planted in the stored files and the log, and searched for in each entry of the
// bundle.
constexpr const char* kAccessToken = "tok-ACCESS-5f2c9e1a";
constexpr const char* kRefreshToken = "tok-REFRESH-77d0b3";
constexpr const char* kPassword = "hunter2-Secret!pw";
constexpr const char* kEmail = "player.one@mail.example";
constexpr const char* kOtherEmail = "someone.else@example.org";
constexpr const char* kGameToken = "game-TOKEN-0c41d";
constexpr const char* kSessionCookie = "sess-3be09f";
// An address without a single ASCII letter, which a pattern limited to a-z would miss.
constexpr const char* kCyrillicEmail = "пётр.иванов@почта.рф";
// Carries no secret and must survive; it shows that hiding the secrets does not throw away the
// ordinary lines.
constexpr const char* kMarker = "[launcher.service] an ordinary line support needs";

// Returns a pointer into the report, valid only while the report lives unchanged, or null when no
// check has that name. The report must hold "checks", since indexing a const json by a missing key
// is undefined.
const json* check_named(const json& report, const std::string& name) {
    for (const auto& c : report["checks"]) {
        if (c["name"] == name) return &c;
    }
    return nullptr;
}

// Fixture for whole runs of the doctor: a sandboxed home filled with secrets, a game folder with
// two assemblies, a fake network, and one server that is stopped. All members exist before the
// constructor body runs, so what it stores lands in the sandbox. Tests then hand env() to
// run_cli(), which points the run at the same home and servers.
class DoctorTest : public ::testing::Test {
protected:
    DoctorTest() {
        // A keyring that refuses: secrets go to the key file.
        services::secrets::set_keyring(std::make_shared<FakeKeyring>(FakeKeyring::Mode::Refuses));
        // Stopped after it was built, so it still has an address to give out but nobody answers
        // there.
        dead.stop();
        // The news answer tells a time ten minutes behind this computer's.
        network.server().on("GET", FakeNetwork::kNewsPath, [](const httplib::Request&, httplib::Response& res) {
            std::time_t behind = std::time(nullptr) - 600;
            char date[64];
            // The HTTP Date header is in GMT, hence gmtime: with local time the measured skew
            // would move by the time zone's offset.
            std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&behind));
            res.set_header("Date", date);
            res.set_content("[]", "application/json");
        });
        seed_secrets();
        install_assembly("Main", "1.20.1", "jdk21");
        install_assembly("Old", "1.16.5", "");
    }

    // The keyring is set for the whole process, so the fake must be taken out before another test
    // runs.
    ~DoctorTest() override { services::secrets::set_keyring(nullptr); }

    // Stores the session, password and profile the way the launcher does, then writes log lines
    // that repeat the same secrets in other shapes. The hardware id is computed before the log
    // lines because one of them contains it.
    void seed_secrets() {
        // The expiry is in Unix seconds and falls on 1 January 2100, so the stored session does
        // not count as expired.
        services::api::write_stored_session({.access_token = kAccessToken,
                                             .refresh_token = kRefreshToken,
                                             .expires_at_unix = 4102444800,
                                             .login = "demo"});
        services::api::write_stored_credentials({.login = "demo", .password = kPassword});
        models::UserProfile profile;
        profile.nickname = "DemoPlayer";
        profile.email = kEmail;
        services::api::write_stored_profile(profile);
        models::LauncherSettings settings;
        // Leads the doctor to the temporary folder where install_assembly() puts its files;
        // without it the checks on the assemblies would have nothing to find.
        settings.game_directory = games.path().string();
        storage::write_json("settings.json", settings);
        // Depends on PROCESSOR_IDENTIFIER, which the processor guard has already set to the same
        // text that env() passes on. The run therefore derives the same id, and searching its
        // bundle for this one is meaningful.
        hwid = services::hwid::current_hwid();
        // Each line gives a secret a different surrounding: a JSON body, a bearer header, JSON
        // with a space after the colon, a command-line option, free text, a form field, a cookie.
        // A rule that knows only one of these shapes would let the others through.
        for (std::string line : {
                 std::string("[launcher.api] POST /login body={\"login\":\"demo\",\"password\":\"") + kPassword + "\"}",
                 std::string("[launcher.api] GET /me Authorization: Bearer ") + kAccessToken,
                 std::string("[launcher.api] answer {\"accessToken\": \"") + kAccessToken + "\", \"refreshToken\": \"" +
                     kRefreshToken + "\"}",
                 std::string("[minecraft] java -cp x demo.Game --username DemoPlayer --accessToken ") + kAccessToken,
                 std::string("[launcher.api] profile of ") + kEmail + ", invited by " + kOtherEmail,
                 std::string("[launcher.hwid] sending ") + hwid,
                 std::string("[launcher.api] refresh_token=") + kRefreshToken + "&grant=refresh",
                 // Lines an earlier version wrote: the game's own session line, a
                 // cookie, an address in Cyrillic.
                 std::string("[minecraft.stdout] [main/INFO]: (Session ID is token:") + kGameToken + ":uuid-42)",
                 std::string("[launcher.api] cookie session=") + kSessionCookie + "; path=/",
                 std::string("[launcher.api] profile of ") + kCyrillicEmail,
                 std::string(kMarker),
             }) {
            storage::append_log_line(line);
        }
    }

    // An installed assembly; with a runtime, a stand-in `java` of version 21.
    void install_assembly(const std::string& name, const std::string& mc, const std::string& runtime) {
        // One file goes into the data tree and one into the game tree, which is where the counts
        // of 1 for dataFiles and gameFiles in the bundle test come from.
        games.write("game_data/assembly/" + name + "/versions/" + mc + "/" + mc + ".json", "{\"id\":\"" + mc + "\"}");
        games.write("game/assembly/" + name + "/mods/a.jar", "mod");
        // The assembly counts as installed without a runtime; the doctor must then warn about its
        // Java rather than fail.
        if (runtime.empty()) return;
        write_fake_java(games.path() / "runtime" / runtime / "bin");
    }

    // Adds the home and further addresses to those of the fake network. The bundle test walks this
    // same map and expects a check for each key ending in _URL, so an address added here under
    // such a name is tested without further changes. Only AUTHLIB_INJECTOR_URL points at the
    // stopped server.
    Env env() const {
        Env e = network.env();
        e["HOME"] = sandbox.home().string();
        e["PROCESSOR_IDENTIFIER"] = "Intel64 Family 6 Model 154 Stepping 3, GenuineIntel";
        e["OPTIONAL_MODS_URL"] = network.url("/api/v1/launcher/optional-mods");
        e["LAUNCHER_UPDATE_URL"] = network.url("/launcher/updates/{{target}}/{{arch}}/{{current_version}}");
        e["GML_AUTHLIB_URL"] = network.url("/api/v1/integrations/authlib/minecraft");
        e["AUTHLIB_INJECTOR_URL"] = dead.url("/authlib-injector.jar");
        e["JDK21_URL_LINUX"] = network.url("/runtime/jdk21.tar.gz");
        e["JDK8_URL_LINUX"] = network.url("/runtime/jdk8.tar.gz");
        return e;
    }

    // Must match the text in env(); if they differed, the id searched for in the bundle would not
    // be the one the run uses.
    EnvGuard processor{"PROCESSOR_IDENTIFIER", "Intel64 Family 6 Model 154 Stepping 3, GenuineIntel"};
    HomeSandbox sandbox;
    TempDir games;
    FakeNetwork network;
    FakeServer dead;
    std::string hwid;
};

// One run is checked from several sides: its exit code, the JSON report, the bundle's list of
// entries, and the text of each entry. The exit code of 1 comes from the two planted failures, the
// dead address and the clock, and the report must still be complete.
TEST_F(DoctorTest, ReportsEachCheckAndBundlesNoSecret) {
    InvokeResult run = run_cli({"doctor", "--json"}, env(), sandbox.home().string());
    EXPECT_EQ(run.exit_code, 1) << "a check failed: " << run.out << run.err;
    json report = json::parse(run.out);

    for (const auto& [key, url] : env()) {
        // Leaves out HOME and PROCESSOR_IDENTIFIER, and also the two runtime addresses, whose
        // names end in _LINUX.
        if (!key.ends_with("_URL")) continue;
        const json* c = check_named(report, "address " + key);
        ASSERT_NE(c, nullptr) << key;
        // The time taken is reported for the dead address as well, whereas a status is expected
        // only where a server answered.
        EXPECT_TRUE((*c)["details"].contains("ms")) << key;
        if (key == "AUTHLIB_INJECTOR_URL") {
            EXPECT_EQ((*c)["verdict"], "failed");
            EXPECT_NE((*c)["summary"].get<std::string>().find(dead.url("/authlib-injector.jar") + " does not answer"),
                      std::string::npos)
                << (*c)["summary"];
        } else {
            EXPECT_EQ((*c)["verdict"], "ok") << key << " " << (*c)["summary"];
            EXPECT_TRUE((*c)["details"]["status"].is_number()) << key;
        }
    }
    const json* clock = check_named(report, "clock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ((*clock)["verdict"], "failed");
    // Positive because this computer is ahead of the server: now minus (now - 600) is 600. The
    // margin of 10 seconds allows for the time between stamping the header and comparing it.
    EXPECT_NEAR((*clock)["details"]["skewSeconds"].get<int>(), 600, 10);

    // Indexing this map by a check that is missing yields an empty string, so the comparison below
    // fails with a message instead of stopping the test.
    std::map<std::string, std::string> verdicts;
    for (const auto& c : report["checks"]) verdicts[c["name"]] = c["verdict"];
    EXPECT_EQ(verdicts["game folder"], "ok");
    EXPECT_EQ(verdicts["java for Main"], "ok");
    const json* java = check_named(report, "java for Main");
    ASSERT_NE(java, nullptr);
    // Looked up with a default, so a report without this detail fails the comparison and does not
    // throw.
    EXPECT_EQ(java->value("/details/javaVersion"_json_pointer, json()), "21") << *java;
    EXPECT_EQ(verdicts["java for Old"], "warning") << "its runtime is not downloaded yet";
    EXPECT_EQ(verdicts["keyring"], "ok");
    EXPECT_EQ(verdicts["application directory"], "ok");
    EXPECT_TRUE(verdicts.contains("discord"));

    fs::path bundle = report["bundle"].get<std::string>();
    EXPECT_EQ(bundle.parent_path(), sandbox.app_dir());
    auto entries = zip_entries(bundle);
    std::vector<std::string> names;
    for (const auto& [name, text] : entries) names.push_back(name);
    // The whole list is compared, so a file added to the bundle has to be added here too. The
    // search for secrets below covers it in any case, as it walks the entries themselves.
    EXPECT_EQ(names, (std::vector<std::string>{"assemblies.json", "launcher.log", "report.json", "report.txt",
                                               "settings.json"}));
    // Without this an empty log would pass the search for secrets.
    EXPECT_NE(entries["launcher.log"].find(kMarker), std::string::npos);
    EXPECT_NE(entries["report.txt"].find("failed   address AUTHLIB_INJECTOR_URL"), std::string::npos);
    json assemblies = json::parse(entries["assemblies.json"]);
    EXPECT_EQ(assemblies[0]["name"], "Main");
    EXPECT_EQ(assemblies[0]["dataFiles"], 1);
    EXPECT_EQ(assemblies[0]["gameFiles"], 1);
    // Searches each entry for each of the nine secrets, not just the log, because the report and
    // the settings could repeat them too. An empty hwid would not slip through: an empty string is
    // found at position 0, and the check would fail.
    for (const auto& [name, text] : entries) {
        for (const std::string& secret : {std::string(kAccessToken), std::string(kRefreshToken), std::string(kPassword),
                                         std::string(kEmail), std::string(kOtherEmail), hwid, std::string(kGameToken),
                                         std::string(kSessionCookie), std::string(kCyrillicEmail)}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in " << name << ":\n" << text;
        }
    }

    // The UI's way to the same bundle.
    InvokeResult invoked = run_cli({"invoke", "collect_diagnostics"}, env(), sandbox.home().string());
    // The command's result is under "ok", and the path read from it must name a bundle in the
    // application directory again.
    ASSERT_EQ(invoked.exit_code, 0) << invoked.out << invoked.err;
    fs::path second = json::parse(invoked.out)["ok"].get<std::string>();
    EXPECT_EQ(second.parent_path(), sandbox.app_dir());
    EXPECT_TRUE(zip_entries(second).contains("launcher.log"));
}

// The doctor on a computer where nobody has signed in yet: checking the
// keyring must not make the key a sign-in would make.
TEST_F(DoctorTest, LeavesAFreshApplicationDirectoryWithoutAKey) {
    // The constructor's seeding stored a session and credentials and so left these files behind.
    // They are removed to get back to the state before a first sign-in; removing one that does not
    // exist is no error.
    for (const char* name : {services::secrets::kKeyFileName, services::api::kSessionFile, services::api::kGmlAuthFile}) {
        fs::remove(sandbox.app_dir() / name);
    }
    Env e = env();
    e["DBUS_SESSION_BUS_ADDRESS"] = "";  // never the real keyring of whoever runs the tests
    InvokeResult run = run_cli({"doctor", "--json"}, e, sandbox.home().string());
    json report = json::parse(run.out);
    const json* keyring = check_named(report, "keyring");
    ASSERT_NE(keyring, nullptr) << run.out;
    // Having no key yet is a normal state, not a fault.
    EXPECT_EQ((*keyring)["verdict"], "ok") << *keyring;
    EXPECT_FALSE(fs::exists(sandbox.app_dir() / services::secrets::kKeyFileName));
}

// The keyring check in each state of the two stores: it reports, and it
// neither makes a key nor gives the keyring one.
TEST(KeyringCheck, ReadsTheKeyStoresAndWritesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows seals with DPAPI: no keyring and no key file";
#else
    using Mode = FakeKeyring::Mode;
    using services::diagnostics::Verdict;
    // Describes what the two stores hold before the check, then the verdict, the store it must
    // name and a piece of its summary.
    struct Case {
        const char* name;
        Mode mode;
        bool keyring_key;                     // the keyring holds a data key
        std::optional<std::string> key_file;  // data.key's content
        Verdict verdict;
        std::string store;
        std::string said;  // part of the summary
    };
    const std::string key(services::secrets::kKeySize, 'k');
    // A keyring that answers is the store to name, with or without a key in it. One that refuses
    // or hangs leads to the key file, and a file that does not exist yet is still Ok. Only a key
    // file with unusable content fails.
    const std::vector<Case> cases = {
        {"keyring answers, holds no key yet", Mode::Answers, false, std::nullopt, Verdict::Ok, "desktop keyring",
         "next sign-in"},
        {"keyring holds the key", Mode::Answers, true, std::nullopt, Verdict::Ok, "desktop keyring", "desktop keyring"},
        {"no keyring, no key file yet", Mode::Refuses, false, std::nullopt, Verdict::Ok, "key file", "next sign-in"},
        {"no keyring, key file", Mode::Refuses, false, key, Verdict::Ok, "key file", "data.key"},
        {"keyring hangs, key file", Mode::Hangs, false, key, Verdict::Ok, "key file", "data.key"},
        {"damaged key file", Mode::Refuses, false, "short", Verdict::Failed, "key file", "damaged"},
    };
    for (const auto& c : cases) {
        HomeSandbox sandbox;
        // Starts out answering, so that the key can be put in; the mode under test is set only
        // afterwards, since a refusing keyring could not be prepared this way.
        auto keyring = std::make_shared<FakeKeyring>(Mode::Answers);
        if (c.keyring_key) keyring->store(key);
        keyring->set_mode(c.mode);
        KeyringGuard guard(keyring);
        // Resolved after the case's sandbox is set up, so the path lies in that sandbox and no key
        // file is left over from the case before.
        const fs::path key_file = storage::app_dir() / services::secrets::kKeyFileName;
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // the check reads it. Binary mode keeps the bytes as given.
        if (c.key_file) std::ofstream(key_file, std::ios::binary) << *c.key_file;
        // Taken after the test's own store() call, so any increase seen later comes from the
        // check.
        const int stores = keyring->stores();

        auto result = services::diagnostics::keyring_check();

        EXPECT_EQ(result.verdict, c.verdict) << c.name << ": " << result.summary;
        EXPECT_EQ(result.details.value("store", ""), c.store) << c.name;
        EXPECT_NE(result.summary.find(c.said), std::string::npos) << c.name << ": " << result.summary;
        // Counting the calls catches what comparing the contents would miss, such as the same key
        // being stored again.
        EXPECT_EQ(keyring->stores(), stores) << c.name << ": the keyring was given a key";
        EXPECT_EQ(keyring->key().has_value(), c.keyring_key) << c.name;
        EXPECT_EQ(fs::exists(key_file), c.key_file.has_value()) << c.name << ": a key file was made";
        if (c.key_file) {
            // A damaged file must be left as it is too, not replaced by a new key.
            EXPECT_EQ(read_file(key_file), *c.key_file) << c.name;
        }
    }
#endif
}

}  // namespace
}  // namespace vellora::testing
