// The account commands through the real `vellora-cli serve`, each process
// starting from what the previous one left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "services/api/account_files.hpp"
#include "services/secrets/secrets.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_network.hpp"
#include "support/sandbox.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::FakeNetwork;

// The temporary home and the fake network belong to the fixture and outlive each serve process, so
// a later process sees the files and accounts left by an earlier one.
class ServeAccount : public ::testing::Test {
protected:
    // Starts from the fake network's own variables and then overrides some. HOME moves the
    // launcher's folder into the temporary directory, so a test does not touch the real one.
    testing::Env env() const {
        auto e = net.env();
        e["HOME"] = home.path().string();
        e["DBUS_SESSION_BUS_ADDRESS"] = "";  // unset: the key file is used
        e["DISCORD_CLIENT_ID"] = "";
        return e;
    }
    fs::path app_dir() const { return home.path() / ".vellora_launcher"; }
    // Parsing throws on malformed text, so a damaged file fails the test here rather than at a
    // later comparison.
    json stored(const char* name) const { return json::parse(testing::read_file(app_dir() / name)); }

    testing::TempDir home;
    FakeNetwork net;
};

TEST_F(ServeAccount, TwoFactorSignInRestoreAndLogout) {
    net.add_account("secure", "pw-secret-1", "123456");
    // Each inner brace pair of a string and a value becomes an object member, so this is
    // {"payload": {"login": ..., "password": ..., "remember": true}}.
    json args = {{"payload", {{"login", "secure"}, {"password", "pw-secret-1"}, {"remember", true}}}};
    json signed_in;
    {
        testing::ServeSession s(env());
        // The whole reply is compared, so an extra field would fail as well. The same process then
        // accepts the second attempt, which differs only by the added code.
        EXPECT_EQ(s.call(1, "login", args), json::parse(R"({"id":1,"err":"TOTP_REQUIRED","errKind":"auth.totp_required"})"));
        args["payload"]["totpCode"] = "123456";
        json ok = s.call(2, "login", args);
        ASSERT_TRUE(ok.contains("ok")) << ok.dump();
        signed_in = ok["ok"];
        EXPECT_EQ(signed_in["session"]["accessToken"], "access-secure");
        EXPECT_EQ(signed_in["profile"]["nickname"], "secure");
        // The process must have ended with exit code 0 before the files it wrote are examined
        // below.
        EXPECT_EQ(s.finish(), 0);
    }

    json session = stored(services::api::kSessionFile);
    EXPECT_EQ(session["login"], "secure");
    // The session is compared field by field because its tokens are sealed on disk and differ from
    // the reply. The profile is stored as it was answered and can be compared whole.
    EXPECT_EQ(session["expiresAtUnix"], signed_in["session"]["expiresAtUnix"]);
    EXPECT_TRUE(services::secrets::is_protected(session["accessToken"].get<std::string>()));
    EXPECT_TRUE(services::secrets::is_protected(session["refreshToken"].get<std::string>()));
    EXPECT_EQ(stored(services::api::kProfileFile), signed_in["profile"]);
    json creds = stored(services::api::kGmlAuthFile);
    EXPECT_EQ(creds["login"], "secure");
    EXPECT_TRUE(services::secrets::is_protected(creds["password"].get<std::string>()));
    // No secret in clear anywhere in the application directory, log included.
    for (const auto& entry : fs::directory_iterator(app_dir())) {
        std::string text = testing::read_file(entry.path());
        for (const char* secret : {"access-secure", "refresh-secure", "pw-secret-1"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << entry.path();
        }
    }
#ifndef _WIN32  // Windows seals with DPAPI: no key file, and no modes
    struct stat st{};
    ASSERT_EQ(::stat((app_dir() / services::secrets::kKeyFileName).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
#endif

    {
        testing::ServeSession s(env());
        json restored = s.call(1, "restore_session");
        ASSERT_TRUE(restored.contains("ok")) << restored.dump();
        // Equality with the first reply includes the tokens in clear, so this new process must be
        // able to unseal what the earlier one sealed.
        EXPECT_EQ(restored["ok"]["session"], signed_in["session"]);
        EXPECT_EQ(restored["ok"]["profile"], signed_in["profile"]);
        EXPECT_EQ(s.call(2, "logout"), json::parse(R"({"id":2,"ok":null})"));
        // Having nothing to restore is a normal answer with two nulls, not an error.
        EXPECT_EQ(s.call(3, "restore_session"), json::parse(R"({"id":3,"ok":{"profile":null,"session":null}})"));
        EXPECT_EQ(s.finish(), 0);
    }
    for (const char* file : {services::api::kSessionFile, services::api::kProfileFile, services::api::kGmlAuthFile}) {
        EXPECT_FALSE(fs::exists(app_dir() / file)) << file;
    }
}

// A sign-in replaces whatever an earlier one remembered: afterwards a new
// process restores this sign-in's session or none, never an earlier one, and
// never another account's token beside this account's profile and password.
TEST_F(ServeAccount, SignInReplacesTheRememberedSession) {
    struct Case {
        const char* name;
        const char* second_login;
        bool second_remember;
        bool restored;  // the second sign-in's session comes back
    };
    // The first sign-in is always a remembered steve; the rows vary the second. In the last row
    // alex signs in without being remembered, so the next process must find alex's profile and no
    // session, not steve's.
    const std::vector<Case> cases = {
        {"same login, remember", "steve", true, true},
        {"same login, no remember", "steve", false, false},
        {"other login, remember", "alex", true, true},
        {"other login, no remember", "alex", false, false},
    };
    net.add_account("steve", "pw-steve");
    net.add_account("alex", "pw-alex");
    for (const auto& c : cases) {
        // Each case starts without a launcher folder, while the accounts stay registered on the
        // fake network. On the first pass there is nothing to delete, which remove_all accepts.
        fs::remove_all(app_dir());
        // Every call runs a process of its own and ends it, so nothing but the disk carries over
        // to the next sign-in. The password follows the pattern used when the accounts were added.
        auto sign_in = [&](const std::string& login, bool remember) {
            testing::ServeSession s(env());
            json args = {{"payload", {{"login", login}, {"password", "pw-" + login}, {"remember", remember}}}};
            json answer = s.call(1, "login", args);
            EXPECT_TRUE(answer.contains("ok")) << c.name << ": " << answer.dump();
            EXPECT_EQ(s.finish(), 0);
        };
        sign_in("steve", true);
        sign_in(c.second_login, c.second_remember);

        testing::ServeSession s(env());
        json restored = s.call(1, "restore_session");
        ASSERT_TRUE(restored.contains("ok")) << c.name << ": " << restored.dump();
        // The profile comes back even when the session was not to be remembered.
        EXPECT_EQ(restored["ok"]["profile"]["nickname"], c.second_login) << c.name;
        if (c.restored) {
            EXPECT_EQ(restored["ok"]["session"]["login"], c.second_login) << c.name;
            EXPECT_EQ(restored["ok"]["session"]["accessToken"], std::string("access-") + c.second_login) << c.name;
        } else {
            EXPECT_TRUE(restored["ok"]["session"].is_null()) << c.name << ": " << restored.dump();
            // A null session alone could also mean a file that was ignored, so the file itself
            // must be gone.
            EXPECT_FALSE(fs::exists(app_dir() / services::api::kSessionFile)) << c.name;
        }
        // The stored credentials follow the second sign-in whether or not it was remembered.
        EXPECT_EQ(stored(services::api::kGmlAuthFile)["login"], c.second_login) << c.name;
        EXPECT_EQ(s.finish(), 0);
    }

#ifndef _WIN32  // POSIX modes; on Windows the profile's access list applies
    // Everything the launcher leaves in its directory is its owner's only.
    struct stat st{};
    ASSERT_EQ(::stat(app_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700);
    // The folder now holds what the last case left. Every entry must be 0600, so a subdirectory,
    // which needs the execute bit to be entered, would fail this loop.
    for (const auto& entry : fs::directory_iterator(app_dir())) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600) << entry.path();
    }
#endif
    // Shows that the log exists, so the mode check above did cover it where it ran.
    EXPECT_TRUE(fs::exists(app_dir() / "launcher.log"));
}

TEST_F(ServeAccount, AssembliesShareOneStatusRequestAndSurviveAFailingEndpoint) {
    // The first two entries write one address in two ways, and the third has no port and gets
    // 25565.
    net.set_assemblies({.status = 200, .body = R"({"data":[
        {"name":"Survival","onlineHost":"10.0.0.5:25570"},
        {"name":"Creative","onlineHost":"10.0.0.5","onlinePort":"25570"},
        {"name":"Broken","onlineHost":"broken.example.net"}
    ]})"});
    net.set_status("10.0.0.5", "25570", {.status = 200, .body = R"({"online":true,"players":{"online":7,"max":50}})"});
    net.set_status("broken.example.net", "25565", {.status = 500, .body = "oops"});

    testing::ServeSession s(env());
    json answer = s.call(1, "fetch_assemblies");
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const json& list = answer["ok"];
    ASSERT_EQ(list.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(list[i]["onlineHost"], "10.0.0.5");
        EXPECT_EQ(list[i]["onlinePort"], "25570");
        EXPECT_EQ(list[i]["online"], true);
        EXPECT_EQ(list[i]["playersOnline"], 7);
        EXPECT_EQ(list[i]["playersMax"], 50);
    }
    // The 500 marks only its own entry offline; the call as a whole still succeeds.
    EXPECT_EQ(list[2]["online"], false);
    EXPECT_EQ(list[2]["onlinePort"], "25565");
    // One request for the shared address and one for the broken host.
    EXPECT_EQ(net.count(FakeNetwork::kStatusPath), 2u);

    net.set_news({.status = 200, .body = R"([{"id":1,"title":"Hello"}])"});
    EXPECT_EQ(s.call(2, "fetch_news")["ok"][0]["title"], "Hello");
    EXPECT_EQ(s.finish(), 0);
}

TEST_F(ServeAccount, TheLastCatalogueThatLoadedIsKeptForAnOutage) {
    testing::ServeSession s(env());
    // Nothing kept yet: the UI then has no list to fall back on.
    EXPECT_TRUE(s.call(1, "load_cached_assemblies")["ok"].is_null());

    // This fetch must succeed first, since it is what writes the kept copy.
    net.set_assemblies({.status = 200, .body = R"([{"name":"Survival","serverName":"Survival","loader":"forge",
        "minecraftVersion":"1.20.1","onlineHost":"10.0.0.5","onlinePort":"25570"}])"});
    net.set_status("10.0.0.5", "25570", {.status = 200, .body = R"({"online":true,"players":{"online":7,"max":50}})"});
    ASSERT_TRUE(s.call(2, "fetch_assemblies").contains("ok"));
    ASSERT_TRUE(fs::exists(app_dir() / "catalogue-cache.json"));
    for (const auto& entry : fs::directory_iterator(app_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("catalogue-cache")) {
            EXPECT_EQ(name, "catalogue-cache.json") << "a temporary file is left";
        }
    }

    // The body must not be blank: an empty one would load as an empty list whatever the status,
    // and the fetch would not fail.
    net.set_assemblies({.status = 503, .body = "down"});
    json failed = s.call(3, "fetch_assemblies");
    ASSERT_TRUE(failed.contains("err")) << failed.dump();
    const json kept = s.call(4, "load_cached_assemblies")["ok"];
    ASSERT_TRUE(kept.is_object()) << kept.dump();
    EXPECT_EQ(kept["offline"], true);
    // Compares with a moment in 2020, in seconds, which rules out a zero or unset time.
    EXPECT_GT(kept["savedAtUnix"].get<std::int64_t>(), 1'600'000'000);
    ASSERT_EQ(kept["assemblies"].size(), 1u);
    const json& entry = kept["assemblies"][0];
    EXPECT_EQ(entry["name"], "Survival");
    EXPECT_EQ(entry["loader"], "forge");
    EXPECT_EQ(entry["minecraftVersion"], "1.20.1");
    EXPECT_EQ(entry["onlineHost"], "10.0.0.5");
    // A live status from the past would be a false claim during an outage.
    EXPECT_TRUE(entry["online"].is_null());
    EXPECT_TRUE(entry["playersOnline"].is_null());
    EXPECT_EQ(s.finish(), 0);

    // A damaged file reads as "nothing kept", never as an error.
    std::ofstream(app_dir() / "catalogue-cache.json") << "{not json";
    // The stream above was a temporary, closed at the end of its statement, so the text is on disk
    // by now. A new process makes sure the answer comes from that file and not from memory.
    testing::ServeSession again(env());
    EXPECT_TRUE(again.call(1, "load_cached_assemblies")["ok"].is_null());
}

}  // namespace
}  // namespace vellora
