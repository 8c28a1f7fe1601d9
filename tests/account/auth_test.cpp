// Sign-in, registration, the remembered session and sign-out, through the
// real command table against the fake network.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "account_fixture.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "lib/startup.hpp"
#include "services/api/account.hpp"
#include "services/api/account_files.hpp"
#include "services/launch/gml_signin.hpp"
#include "storage/log.hpp"

namespace vellora {
namespace {

using testing::AccountFixture;
using testing::FakeNetwork;

// Builds the arguments of the login command, nested under "payload" as the command expects.
// Without a code the "totpCode" key is left out altogether, so a first try and a try with a code
// differ in shape.
json payload(const std::string& login, const std::string& password, bool remember,
             std::optional<std::string> totp = std::nullopt) {
    json p = {{"login", login}, {"password", password}, {"remember", remember}};
    if (totp) p["totpCode"] = *totp;
    return {{"payload", p}};
}

// Whole seconds since the epoch, the unit of expiresAtUnix, so that tests can compare the two
// directly.
std::int64_t now_unix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Adds nothing to the fixture but gives these tests their own suite name. GoogleTest builds a new
// object for each test, so every one starts with its own home, network and state.
class Auth : public AccountFixture {};

// Takes one account through three tries, with no code, a wrong code and the right one, then checks
// that the answer, the state in memory, the requests, the files and the log agree.
TEST_F(Auth, TwoFactorSignInStoresSessionProfileAndCredentials) {
    net.add_account("secure", "pw-secret-1", "123456");

    auto demand = run("login", payload("secure", "pw-secret-1", true));
    EXPECT_FALSE(demand.ok);
    // The demand for a code arrives as a fixed error text. Nothing may be stored at this point,
    // although the try asked to be remembered.
    EXPECT_EQ(demand.error, "TOTP_REQUIRED");
    EXPECT_FALSE(file_exists(services::api::kGmlAuthFile));

    // A wrong code shows the server's message even though it is about 2FA.
    auto wrong = run("login", payload("secure", "pw-secret-1", true, "000000"));
    EXPECT_EQ(wrong.error, "Неверный код");

    auto ok = run("login", payload("secure", "pw-secret-1", true, "123456"));
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.value["session"]["accessToken"], "access-secure");
    EXPECT_EQ(ok.value["session"]["refreshToken"], "refresh-secure");
    EXPECT_EQ(ok.value["session"]["login"], "secure");
    EXPECT_EQ(ok.value["profile"]["nickname"], "secure");
    EXPECT_EQ(app->session.get()->access_token, "access-secure");
    EXPECT_EQ(app->profile.get()->uuid, "uuid-secure");

    // The last login request is the accepted one. The command's "totpCode" argument travels to the
    // server as "totp_code".
    auto sent = json::parse(net.requests_to(FakeNetwork::kLoginPath).back().body);
    EXPECT_EQ(sent["totp_code"], "123456");
    EXPECT_EQ(sent["hwid"].get<std::string>().size(), 64u);
    EXPECT_EQ(net.requests_to(FakeNetwork::kMePath).back().header("Authorization"), "Bearer access-secure");
    // Exactly one registration of the hardware identifier is expected after three login calls: the
    // two refused tries must not send any.
    auto hwid = net.requests_to(FakeNetwork::kHwidPath);
    ASSERT_EQ(hwid.size(), 1u);
    EXPECT_EQ(hwid[0].header("Authorization"), "Bearer access-secure");
    // The sign-in and the registration after it must name the same identifier.
    EXPECT_EQ(json::parse(hwid[0].body)["hwid"], sent["hwid"]);

    EXPECT_TRUE(file_exists(services::api::kSessionFile));
    // Reading the files back must give exactly what is in memory. Together with the plain-text
    // search further down, this shows that the values are sealed on disk and can still be opened.
    EXPECT_EQ(services::api::read_stored_session(), app->session.get());
    EXPECT_EQ(services::api::read_stored_profile(), app->profile.get());
    EXPECT_EQ(services::api::read_stored_credentials(), (models::GmlCredentials{"secure", "pw-secret-1"}));

    std::string log = log_text();
    // The log tells whether an identifier and a code were sent, but not their values.
    EXPECT_NE(log.find("[launcher.api] login start url=" + net.url(FakeNetwork::kLoginPath) +
                       " login=secure hwid_present=true totp_present=true"),
              std::string::npos);
    EXPECT_NE(log.find("[launcher.api] login response status=200 OK body={\"accessToken\":\"***\""), std::string::npos);
    // Each secret is looked for as plain text in the log and in both files that hold sealed
    // values; one hit anywhere fails the test.
    for (const char* secret : {"access-secure", "refresh-secure", "pw-secret-1"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        for (const char* file : {services::api::kSessionFile, services::api::kGmlAuthFile}) {
            EXPECT_EQ(testing::read_file(home.app_dir() / file).find(secret), std::string::npos) << file;
        }
    }
}

// Each row scripts the server's answers to the login and the profile call. Whatever goes wrong,
// the error text must match, the session in memory must stay and no account file may appear.
TEST_F(Auth, RefusedOrBrokenSignInsLeaveStateAndFilesAlone) {
    net.add_account("steve", "pw");
    struct Case {
        const char* name;
        int login_status;
        std::string login_body;
        std::optional<std::string> totp;
        int me_status;
        std::string me_body;
        std::string expected;
    };
    // A login answer that is good enough to go on, so the last three rows fail at the profile call
    // instead.
    const std::string good = R"({"accessToken":"t","expiresIn":60})";
    const std::string user = R"({"user":{"id":1,"nickname":"steve"}})";
    // Some rows fix a precedence. A demand for a code after one was sent is a plain failure, not
    // TOTP_REQUIRED again. In the errors object the login message "bad" is shown, although the
    // password entry comes first in the body. An accessToken that is present but null counts as
    // missing, and the access_token "x" beside it is not used instead.
    const std::vector<Case> cases = {
        {"2fa demand with a code", 401, R"({"detail":{"code":"totp_required"}})", "111111", 200, user, "login failed"},
        {"server message", 401, R"({"detail":"Неверный логин или пароль"})", {}, 200, user, "Неверный логин или пароль"},
        {"errors object", 422, R"({"errors":{"password":["short"],"login":["bad"]}})", {}, 200, user, "bad"},
        {"not json", 502, "<html>bad gateway</html>", {}, 200, user, "login response parse failed"},
        {"null token beside snake case", 200, R"({"accessToken":null,"access_token":"x"})", {}, 200, user,
         "missing access token"},
        {"no token", 200, R"({})", {}, 200, user, "missing access token"},
        {"me refused", 200, good, {}, 401, R"({"detail":"expired"})", "failed to fetch current user"},
        {"me not json", 200, good, {}, 200, "oops", "me parse failed"},
        {"me unreadable", 200, good, {}, 200, R"({"user":{"id":"seven"}})", "invalid user profile payload"},
    };
    // A session from before, so that the test can tell an untouched state from one that was
    // cleared.
    models::AuthSession previous{.access_token = "previous", .refresh_token = {}, .expires_at_unix = 1, .login = "old"};
    app->session.set(previous);
    for (const auto& c : cases) {
        net.server().json("POST", FakeNetwork::kLoginPath, c.login_status, c.login_body);
        net.server().json("GET", FakeNetwork::kMePath, c.me_status, c.me_body);
        // Remember is on, so a sign-in that went too far would leave files behind for the checks
        // below to find.
        auto answer = run("login", payload("steve", "pw", true, c.totp));
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, c.expected) << c.name;
        EXPECT_EQ(app->session.get(), previous) << c.name;
        for (const char* file : {services::api::kSessionFile, services::api::kProfileFile, services::api::kGmlAuthFile}) {
            EXPECT_FALSE(file_exists(file)) << c.name << " wrote " << file;
        }
    }
    // Registration of the hardware identifier belongs to a completed sign-in. The rows where login
    // gave a token but the profile call failed must not trigger it either.
    EXPECT_EQ(net.count(FakeNetwork::kHwidPath), 0u);
}

// Points all five account calls at an address where nothing listens and expects each to fail with
// its own message and to keep the reason.
TEST_F(Auth, TransportFailuresOfEachCall) {
    testing::FakeServer dead;
    // The address is taken while the server still runs; stopping it afterwards leaves a URL that
    // had a real port but no longer answers.
    std::string url = dead.url("/x");
    dead.stop();
    // The state's endpoints are const, so the test changes a copy and calls the services directly
    // instead of going through the command table.
    config::EndpointConfig endpoints = app->endpoints;
    endpoints.login_url = endpoints.me_url = endpoints.register_url = endpoints.hwid_url = endpoints.gml_signin_url = url;
    const auto& client = *app->client;
    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"login request failed", [&] { services::api::login(client, endpoints, {"a", "b", false, {}}); }},
        {"me request failed", [&] { services::api::fetch_me(client, endpoints, "t"); }},
        {"register request failed", [&] { services::api::register_account(client, endpoints, {"a", "e", "p", "p"}); }},
        {"submit hwid request failed", [&] { services::api::submit_hwid(client, endpoints, "t"); }},
        {"gml signin request failed", [&] { services::api::fetch_gml_session(client, endpoints, {"a", "b"}); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // ADD_FAILURE records the failure and goes on, so the remaining calls are still tried;
            // FAIL would leave the test here.
            ADD_FAILURE() << c.expected << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.expected);
            EXPECT_GT(e.chain().size(), 1u) << "transport reason kept as cause";
        }
    }
}

// Checks how the token's lifetime is read from the login answer and turned into an absolute expiry
// time.
TEST_F(Auth, SessionLifetimeFromTheAnswer) {
    net.add_account("steve", "pw");
    struct Case {
        std::string body;
        std::int64_t seconds;
    };
    // A missing or unusable lifetime becomes 3600 seconds: the text "600", the fraction 1.5 and
    // 9223372036854775808, which is one more than a signed 64-bit integer holds. An unusable
    // expiresIn still hides a good expires_in, so the third row gives 3600 and not 600. A negative
    // number is taken as it is, and -30 yields a session that has already expired.
    const std::vector<Case> cases = {
        {R"({"accessToken":"access-steve","expires_in":600})", 600},
        {R"({"accessToken":"access-steve","expiresIn":"600"})", 3600},
        {R"({"accessToken":"access-steve","expiresIn":1.5,"expires_in":600})", 3600},
        {R"({"accessToken":"access-steve","expiresIn":-30})", -30},
        {R"({"accessToken":"access-steve"})", 3600},
        {R"({"accessToken":"access-steve","expiresIn":9223372036854775808})", 3600},
        {R"({"access_token":"access-steve","expiresIn":7200})", 7200},
    };
    for (const auto& c : cases) {
        net.server().json("POST", FakeNetwork::kLoginPath, 200, c.body);
        // The clock is read on both sides of the call, since the exact moment of the sign-in is
        // unknown. With 1000 before, 1001 after and a lifetime of 600, an expiry of 1600 or 1601
        // passes.
        auto before = now_unix();
        auto answer = run("login", payload("steve", "pw", false));
        auto after = now_unix();
        ASSERT_TRUE(answer.ok) << c.body << ": " << answer.error;
        auto expires = answer.value["session"]["expiresAtUnix"].get<std::int64_t>();
        EXPECT_GE(expires, before + c.seconds) << c.body;
        EXPECT_LE(expires, after + c.seconds) << c.body;
        // A refresh token the server did not send is reported as null, not as an empty string.
        EXPECT_TRUE(answer.value["session"]["refreshToken"].is_null());
    }
    // The largest lifetime saturates instead of wrapping into the past.
    net.server().json("POST", FakeNetwork::kLoginPath, 200, R"({"accessToken":"access-steve","expiresIn":9223372036854775807})");
    // This lifetime is the largest signed 64-bit value, one less than the number refused in the
    // table above, so it is accepted, and adding the current time to it would overflow.
    auto huge = run("login", payload("steve", "pw", false));
    ASSERT_TRUE(huge.ok) << huge.error;
    EXPECT_EQ(huge.value["session"]["expiresAtUnix"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
}

// Signing in without "remember" must also remove the session an earlier sign-in left, or the next
// start would restore the wrong account.
TEST_F(Auth, WithoutRememberNoEarlierSessionIsKept) {
    net.add_account("steve", "pw");
    std::filesystem::create_directories(home.app_dir());
    auto old = home.app_dir() / services::api::kSessionFile;
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the command runs.
    std::ofstream(old) << R"({"accessToken":"older","refreshToken":null,"expiresAtUnix":1,"login":"old"})";
    auto answer = run("login", payload("steve", "pw", false));
    ASSERT_TRUE(answer.ok) << answer.error;
    // The flag governs the session file alone: the profile and the credentials are written even
    // without it.
    EXPECT_TRUE(file_exists(services::api::kProfileFile));
    EXPECT_TRUE(file_exists(services::api::kGmlAuthFile));
    EXPECT_FALSE(file_exists(services::api::kSessionFile));
}

TEST_F(Auth, ASessionMixedWithAnotherSignInIsNotRestored) {
    // What earlier versions left after a sign-in as steve without "remember"
    // that followed a remembered sign-in as alex.
    net.add_account("alex", "pw-a");
    // This leaves alex's session on disk. The two writes below replace only the credentials and
    // the profile, so the files now name two different accounts.
    ASSERT_TRUE(run("login", payload("alex", "pw-a", true)).ok);
    services::api::write_stored_credentials({.login = "steve", .password = "pw-s"});
    services::api::write_stored_profile(models::UserProfile::from_json(json::parse(R"({"nickname":"steve"})")));

    // A second state over the same home plays the next start of the program: its memory is empty,
    // so whatever it restores comes from the files.
    auto owned_fresh = lib::make_state(models::LauncherSettings::defaults(), shell);
    state::AppState& fresh = *owned_fresh;
    auto restored = commands::run_command(*commands::find_command("restore_session"), fresh, "main", json::object());
    ASSERT_TRUE(restored.ok) << restored.error;
    // Only the session is dropped; the command still succeeds and gives the profile that was
    // stored last.
    EXPECT_TRUE(restored.value["session"].is_null());
    EXPECT_EQ(restored.value["profile"]["nickname"], "steve");
    EXPECT_FALSE(fresh.session.get());
    // The mismatched file is deleted as well, so later starts do not meet it again.
    EXPECT_FALSE(file_exists(services::api::kSessionFile));
}

// A keyring that does not answer at start-up costs nothing: the restore and
// the launch's credentials fail with a retryable message, the files stay as
// they are, no key is made, and the next try with the keyring back works.
TEST_F(Auth, ASilentKeyringLosesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "the desktop keyring and the key file are the Linux stores; Windows seals with DPAPI";
#endif
    net.add_account("steve", "pw-secret");
    // The fixture's keyring refuses by default. It has to answer before the sign-in, so that the
    // values are sealed with a key the keyring holds.
    keyring->set_mode(testing::FakeKeyring::Mode::Answers);
    auto login = run("login", payload("steve", "pw-secret", true));
    ASSERT_TRUE(login.ok) << login.error;
    const auto app_dir = home.app_dir();
    // Maps each file's name to its content. The log is left out because running commands adds
    // lines to it.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(app_dir)) {
            std::string name = entry.path().filename().string();
            if (name != "launcher.log") files[name] = testing::read_file(entry.path());
        }
        return files;
    };
    const auto before = snapshot();
    // No key file means the key is in the keyring alone, so silencing the keyring below really
    // takes the key away.
    EXPECT_FALSE(before.contains(services::secrets::kKeyFileName));

    models::LaunchRequest launch{};  // no password in memory: the stored one is used
    // A keyring that hangs and one that refuses must look the same to the caller. Refusing does
    // not lead to the key file here, because the stored values were sealed through the keyring.
    for (auto mode : {testing::FakeKeyring::Mode::Hangs, testing::FakeKeyring::Mode::Refuses}) {
        keyring->set_mode(mode);
        auto owned_fresh = lib::make_state(models::LauncherSettings::defaults(), shell);
        state::AppState& fresh = *owned_fresh;
        auto restored = commands::run_command(*commands::find_command("restore_session"), fresh, "main", json::object());
        EXPECT_FALSE(restored.ok);
        EXPECT_EQ(restored.error, services::secrets::kKeyringNoAnswer);
        EXPECT_FALSE(fresh.session.get());
        try {
            services::launch::resolve_gml_credentials(launch);
            ADD_FAILURE() << "credentials without their key";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), services::secrets::kKeyringNoAnswer);
        }
        // Comparing the whole folder catches changed and deleted files, and also a new key file
        // that a failed read might have made.
        EXPECT_EQ(snapshot(), before);
    }

    keyring->set_mode(testing::FakeKeyring::Mode::Answers);
    auto owned_later = lib::make_state(models::LauncherSettings::defaults(), shell);
    state::AppState& later = *owned_later;
    auto restored = commands::run_command(*commands::find_command("restore_session"), later, "main", json::object());
    ASSERT_TRUE(restored.ok) << restored.error;
    // The restored answer equals the one from the original sign-in, so the failed tries in between
    // cost nothing.
    EXPECT_EQ(restored.value, login.value);
    EXPECT_EQ(services::launch::resolve_gml_credentials(launch).password, "pw-secret");
}

// Values sealed before the store was recorded are sealed again, with their
// store named, the first time they are restored.
TEST_F(Auth, RestoreRecordsTheStoreOfOlderValues) {
#ifdef _WIN32
    GTEST_SKIP() << "the desktop keyring and the key file are the Linux stores; Windows seals with DPAPI";
#endif
    net.add_account("steve", "pw-secret");
    // The keyring still refuses here, so both files are sealed with the key file and carry its
    // prefix.
    ASSERT_TRUE(run("login", payload("steve", "pw-secret", true)).ok);
    const auto session_path = home.app_dir() / services::api::kSessionFile;
    const auto creds_path = home.app_dir() / services::api::kGmlAuthFile;
    for (const auto& path : {session_path, creds_path}) {
        // Changing only the prefix gives the older form, which does not say which store holds the
        // key; the sealed content stays the same.
        std::string text = replace_all(testing::read_file(path), services::secrets::kKeyFilePrefix,
                                       services::secrets::kLegacyPrefix);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The keyring now answers, but the key of these values is still in the key file. The restore
    // has to open them with that key and seal them again through the keyring, which the prefixes
    // below show.
    keyring->set_mode(testing::FakeKeyring::Mode::Answers);
    auto restored = run("restore_session");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(restored.value["session"]["accessToken"], "access-steve");
    for (const auto& path : {session_path, creds_path}) {
        std::string text = testing::read_file(path);
        EXPECT_FALSE(contains(text, services::secrets::kLegacyPrefix)) << text;
        EXPECT_TRUE(contains(text, services::secrets::kKeyringPrefix)) << text;
    }
    // Opening the credentials once more shows that the rewritten value is usable and not just
    // relabelled.
    EXPECT_EQ(services::api::read_stored_credentials()->password, "pw-secret");
}

// Registering the hardware identifier is a side step of the sign-in: neither a bad answer nor a
// failed connection may turn a good login into an error.
TEST_F(Auth, HardwareIdentifierRegistrationNeverFailsTheSignIn) {
    net.add_account("steve", "pw");
    // The body is not JSON, which is why the log line below shows it as null.
    net.set_hwid_answer({.status = 500, .body = "not json"});
    ASSERT_TRUE(run("login", payload("steve", "pw", false)).ok);
    EXPECT_NE(log_text().find("[launcher.api] submit_hwid response status=500 Internal Server Error body=null"),
              std::string::npos);

    // A registration that cannot be sent is only logged, with its whole chain.
    testing::EnvGuard dead_hwid("LAUNCHER_HWID_URL", "http://127.0.0.1:1/hwid");
    // The endpoints of a state are const, so the changed variable takes effect only in a state
    // built after it was set. The command runs on that state directly, since the run helper uses
    // the fixture's own.
    auto owned_other = lib::make_state(models::LauncherSettings::defaults(), shell);
    state::AppState& other = *owned_other;
    commands::Answer answer = commands::run_command(*commands::find_command("login"), other, "main", payload("steve", "pw", false));
    ASSERT_TRUE(answer.ok) << answer.error;
    auto log = log_text();
    auto at = log.find("[auth.command] submit_hwid after login failed: submit hwid request failed: ");
    ASSERT_NE(at, std::string::npos);
    // The reason's wording depends on the system, so only its presence is checked: the rest of the
    // line must be longer than the fixed text before it.
    EXPECT_GT(log.find('\n', at) - at, std::string("[auth.command] submit_hwid after login failed: submit hwid request failed: ").size());
}

TEST_F(Auth, HardwareIdentifierTimeLimit) {
    // The answer takes 700 ms and the call below allows 100 ms, so the limit runs out well before
    // the server replies.
    net.set_hwid_answer({.status = 200, .body = "{}", .delay = std::chrono::milliseconds(700)});
    try {
        services::api::submit_hwid(*app->client, app->endpoints, "token", std::chrono::milliseconds(100));
        FAIL() << "no time-out";
    } catch (const Error& e) {
        // Running out of time gives the same message as any other failed transport.
        EXPECT_EQ(e.message(), "submit hwid request failed");
    }
    // Nothing to register: no request at all.
    net.server().clear_requests();
    // A token of nothing but spaces counts as empty. The earlier requests were cleared, so the
    // count of zero speaks for this call alone.
    services::api::submit_hwid(*app->client, app->endpoints, "   ");
    EXPECT_EQ(net.count(FakeNetwork::kHwidPath), 0u);
    // Pins the default limits of 8 and 20 seconds, so changing either one has to be a deliberate
    // step here too.
    EXPECT_EQ(services::api::kSubmitHwidTimeout, std::chrono::milliseconds(8000));
    EXPECT_EQ(services::api::kGmlSigninTimeout, std::chrono::milliseconds(20000));
}

// Checks one accepted registration, including the names its fields get on the wire, then the text
// shown for several refusals.
TEST_F(Auth, Registration) {
    net.add_account("taken", "pw");
    auto ok = run("register", {{"payload", {{"login", "newbie"}, {"email", "n@example.test"}, {"password", "p1"}, {"confirmPassword", "p1"}}}});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_TRUE(ok.value.is_null());
    EXPECT_EQ(net.registered_logins(), std::vector<std::string>{"newbie"});
    // The command's "login" is sent as "nickname" and "confirmPassword" as "password_confirm".
    // Comparing parsed JSON keeps the order of the keys out of the test.
    EXPECT_EQ(json::parse(net.requests_to(FakeNetwork::kRegisterPath).back().body),
              json::parse(R"({"email":"n@example.test","nickname":"newbie","password":"p1","password_confirm":"p1"})"));
    // Registering does not sign the player in; that takes a login of its own.
    EXPECT_FALSE(app->session.get());

    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // A message for a field is shown as the server wrote it. A body that is not JSON, a detail
    // that is an object without text, and a redirect with an empty body all fall back to the
    // general message.
    const std::vector<Case> refusals = {
        {422, R"({"errors":{"nickname":["Ник уже занят"]}})", "Ник уже занят"},
        {500, "<html>", "registration failed"},
        {400, R"({"detail":{"code":"x"}})", "registration failed"},
        {302, "", "registration failed"},
    };
    for (const auto& c : refusals) {
        net.server().json("POST", FakeNetwork::kRegisterPath, c.status, c.body);
        auto answer = run("register", {{"payload", {{"login", "taken"}, {"email", "e"}, {"password", "p"}, {"confirmPassword", "p"}}}});
        EXPECT_EQ(answer.error, c.expected) << c.status;
    }
}

// Both commands must reject missing arguments by naming the absent field, before the network is
// touched.
TEST_F(Auth, MissingPayloadIsRefusedBeforeAnyRequest) {
    for (const char* name : {"login", "register"}) {
        auto answer = run(name);
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.error.find("payload"), std::string::npos) << answer.error;
    }
    EXPECT_TRUE(net.server().requests().empty());
}

// Follows a remembered account through its whole life: nothing stored, sign-in, restore in a new
// state, and sign-out.
TEST_F(Auth, RestoreAndLogout) {
    // Having nothing to restore is a success with two nulls, not an error, and needs no request.
    auto empty = run("restore_session");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.value, ordered_json::parse(R"({"session":null,"profile":null})"));
    EXPECT_TRUE(net.server().requests().empty());

    net.add_account("steve", "pw");
    auto login = run("login", payload("steve", "pw", true));
    ASSERT_TRUE(login.ok) << login.error;

    auto owned_fresh = lib::make_state(models::LauncherSettings::defaults(), shell);
    state::AppState& fresh = *owned_fresh;
    auto restored = commands::run_command(*commands::find_command("restore_session"), fresh, "main", json::object());
    ASSERT_TRUE(restored.ok) << restored.error;
    // Restoring gives the caller the same answer as signing in did, and the two states then hold
    // equal sessions and profiles.
    EXPECT_EQ(restored.value, login.value);
    EXPECT_EQ(fresh.session.get(), app->session.get());
    EXPECT_EQ(fresh.profile.get(), app->profile.get());

    ASSERT_TRUE(run("logout").ok);
    EXPECT_FALSE(app->session.get());
    EXPECT_FALSE(app->profile.get());
    for (const char* file : {services::api::kSessionFile, services::api::kProfileFile, services::api::kGmlAuthFile}) {
        EXPECT_FALSE(file_exists(file)) << file;
    }
    // Signing out twice must work, since the files are already gone the second time.
    EXPECT_TRUE(run("logout").ok) << "nothing left to delete";
}

// A damaged file must be reported by name and left as it is, while the session already in memory
// stays in use.
TEST_F(Auth, RestoreReportsDamagedFilesAndKeepsState) {
    std::filesystem::create_directories(home.app_dir());
    models::AuthSession current{.access_token = "current", .refresh_token = {}, .expires_at_unix = 1, .login = {}};
    app->session.set(current);
    const std::string sealed = R"({"accessToken":"vlf1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","expiresAtUnix":1})";
    // The message holds the full path, so the expected text has to be built from this test's own
    // home.
    const std::string unparsable = "failed to parse " + (home.app_dir() / services::api::kSessionFile).string();
    struct Case {
        const char* file;
        std::string text;
        bool key_file;  // data.key exists
        std::string error;
    };
    std::vector<Case> cases = {
        {services::api::kSessionFile, "{not json", true, unparsable},
        {services::api::kSessionFile, R"({"login":"x"})", true, unparsable},
        {services::api::kSessionFile, sealed, true, unparsable},
        {services::api::kProfileFile, R"({"id":"seven"})", true,
         "failed to parse " + (home.app_dir() / services::api::kProfileFile).string()},
    };
    const auto key_file = home.app_dir() / services::secrets::kKeyFileName;
    std::string key;
#ifndef _WIN32  // Windows seals with DPAPI and keeps no key file
    // The key of a remembered session was deleted: say so, and what helps.
    cases.push_back({services::api::kSessionFile, sealed, false,
                     "the saved sign-in cannot be opened: its key data.key is missing; sign in again"});
    // Called only for its effect: with the keyring refusing, sealing any value creates the key
    // file, whose bytes are kept for the rows that need it.
    services::secrets::protect("makes the key file");
    key = testing::read_file(key_file);
#endif
    // The rows share one home, so each first removes what the last one left and then sets up only
    // its own file. The same sealed text appears with and without the key file, and the two cases
    // must give different messages.
    for (const auto& c : cases) {
        std::filesystem::remove(home.app_dir() / services::api::kSessionFile);
        std::filesystem::remove(home.app_dir() / services::api::kProfileFile);
        std::filesystem::remove(key_file);
        // Where no key file exists, as on Windows, the key stays empty and none is written or
        // expected.
        if (c.key_file && !key.empty()) std::ofstream(key_file, std::ios::binary) << key;
        std::ofstream(home.app_dir() / c.file) << c.text;
        auto answer = run("restore_session");
        EXPECT_FALSE(answer.ok) << c.text;
        EXPECT_EQ(answer.error, c.error) << c.text;
        EXPECT_EQ(app->session.get(), current);
        EXPECT_EQ(testing::read_file(home.app_dir() / c.file), c.text) << "the file is kept";
        // A new key could not open values sealed with the lost one, so a read must report the
        // missing key and not make another.
        EXPECT_EQ(std::filesystem::exists(key_file), c.key_file && !key.empty()) << "reading made a key";
    }
}

// Each secret is masked out of the log from the moment the launcher learns
// it: the account's password and tokens at sign-in, the game's token from
// the Gml sign-in, a password read back from gml_auth.json, a token the UI
// hands over. A game printing them (here one line holding all) leaks none.
TEST_F(Auth, SecretsLearntNeverReachTheLog) {
    net.add_account("alex", "alex-pass-71");
    auto signed_in = run("login", payload("alex", "alex-pass-71", false));
    ASSERT_TRUE(signed_in.ok) << signed_in.error;
    json game = services::launch::fetch_gml_session_with_retries(*app, {"alex", "alex-pass-71"});
    EXPECT_EQ(game["accessToken"], "gml-alex");
    // Writing and then reading the credentials covers a password that comes from disk and was
    // never typed in this run.
    services::api::write_stored_credentials({"alex", "stored-pass-72"});
    ASSERT_TRUE(services::api::read_stored_credentials());
    services::api::submit_hwid(*app->client, app->endpoints, "ui-token-73");

    // The tokens follow the fake network's pattern of a prefix and the login name; the other
    // values are the ones passed in above.
    const std::vector<std::string> secrets = {"access-alex", "refresh-alex", "alex-pass-71",
                                              "gml-alex",    "stored-pass-72", "ui-token-73"};
    // The line already starts with a bracketed tag, so no second one is added. It then repeats one
    // phrase for each of the six secrets, which tests that masking goes on after the first match.
    std::string line = "[minecraft.stdout]";
    for (const auto& secret : secrets) line += " (Session ID is token:" + secret + ":uuid-alex)";
    log_debug(line);
    const std::string log = log_text();
    for (const auto& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    // (Values other tests of this process taught the log, such as "token", may be masked too.)
    EXPECT_NE(log.find("[redacted]:uuid-alex) (Session ID is "), std::string::npos) << log;
}

}  // namespace
}  // namespace vellora
