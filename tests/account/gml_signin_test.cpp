// The credentials chosen for a launch and the Gml sign-in with its retries.
#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "core/error.hpp"
#include "services/api/account.hpp"
#include "services/api/account_files.hpp"
#include "services/launch/gml_signin.hpp"

namespace vellora {
namespace {

using services::launch::fetch_gml_session_with_retries;
using services::launch::GmlRetryTimings;
using services::launch::resolve_gml_credentials;
using testing::AccountFixture;
using testing::FakeNetwork;

// Checks which login and password a launch uses and how the Gml sign-in behaves when the server
// refuses it. The fixture gives the retry loop a wait callback, so the back-off can be asserted
// exactly while the test runs at full speed. Progress is read back from the shell's recorded
// events and requests from the fake network. Scripted answers have to be queued before the fetch
// that consumes them.
class GmlSignin : public AccountFixture {
protected:
    // Records the waits instead of sleeping through them.
    GmlRetryTimings recording_timings() {
        // Only the wait is replaced; the step keeps its default, so the recorded durations are the
        // real ones. The callback captures the fixture, so the timings must not outlive the test.
        GmlRetryTimings t;
        t.wait = [this](std::chrono::milliseconds ms) { waits.push_back(ms); };
        return t;
    }
    std::vector<std::pair<int, std::string>> auth_progress() const {
        std::vector<std::pair<int, std::string>> out;
        // Each record goes to the main window and to every window; count it once.
        for (const auto& event : shell->events()) {
            if (event.event != "launcher://progress" || event.target != "*") continue;
            const auto& p = event.payload;
            EXPECT_EQ(p["stage"], "auth");
            EXPECT_TRUE(p["speed"].is_null());
            out.emplace_back(p["percent"].get<int>(), p["detail"].get<std::string>());
        }
        return out;
    }
    std::vector<std::chrono::milliseconds> waits;
};

TEST_F(GmlSignin, CredentialsForTheLaunch) {
    // A case ends either in expected or in error: when expected is empty, error holds the exact
    // message. An empty stored means there is no file, not a file without text.
    struct Case {
        const char* name;
        std::string request_login;
        std::string request_password;
        std::optional<std::string> stored;  // gml_auth.json text
        std::optional<models::GmlCredentials> expected;
        std::string error;
    };
    // A complete request pair is returned with its spaces intact. A password of blanks counts as
    // missing, and then both halves come from the file: the result is stored/spw, not the
    // request's steve with the stored password.
    std::vector<Case> cases = {
        {"in memory", " steve ", " pw ", std::nullopt, models::GmlCredentials{" steve ", " pw "}, ""},
        {"blank request password, stored pair", "steve", "   ", R"({"login":"stored","password":"spw"})",
         models::GmlCredentials{"stored", "spw"}, ""},
        {"no file", "", "", std::nullopt, std::nullopt, "Для запуска игры нужно заново войти в аккаунт"},
        {"stored empty password", "", "", R"({"login":"stored","password":""})", std::nullopt,
         "Сохранённые данные аккаунта повреждены, войдите заново"},
        {"stored blank login", "", "", R"({"login":"  ","password":"x"})", std::nullopt,
         "Сохранённые данные аккаунта повреждены, войдите заново"},
        {"unreadable file", "", "", R"({"login":"x"})", std::nullopt,
         "failed to parse " + (home.app_dir() / services::api::kGmlAuthFile).string()},
    };
#ifndef _WIN32  // Windows seals with DPAPI and keeps no key file
    cases.push_back({"sealed password, key file deleted", "", "",
                     R"({"login":"x","password":"vlf1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})", std::nullopt,
                     "the saved sign-in cannot be opened: its key data.key is missing; sign in again"});
#endif
    for (const auto& c : cases) {
        services::api::write_stored_profile({});  // creates the folder
        // Drops the file left by the previous case, so a case without stored text really finds
        // none. Removing an absent file is not an error.
        std::filesystem::remove(home.app_dir() / services::api::kGmlAuthFile);
        if (c.stored) std::ofstream(home.app_dir() / services::api::kGmlAuthFile) << *c.stored;
        models::LaunchRequest request;
        request.login = c.request_login;
        request.password = c.request_password;
        try {
            auto got = resolve_gml_credentials(request);
            // A return where an error was due also fails here, since a filled optional never
            // equals an empty one.
            EXPECT_EQ(std::optional(got), c.expected) << c.name;
        } catch (const Error& e) {
            EXPECT_FALSE(c.expected) << c.name << ": " << e.message();
            EXPECT_EQ(e.message(), c.error) << c.name;
        }
    }
    // Protected passwords written by a sign-in are read back in clear.
    services::api::write_stored_credentials({"steve", "sealed-pw"});
    EXPECT_EQ(resolve_gml_credentials({}), (models::GmlCredentials{"steve", "sealed-pw"}));
    EXPECT_NE(log_text().find("[launcher.command] using stored credentials login=steve"), std::string::npos);
}

TEST_F(GmlSignin, TwoRefusalsThenSuccess) {
    net.add_account("steve", "pw");
    net.script_gml({{.status = 503, .body = R"({"message":"Сервер перегружен"})"},
                    {.status = 502, .body = "<html>"}});
    json answer = fetch_gml_session_with_retries(*app, {"steve", "pw"}, recording_timings());
    EXPECT_EQ(answer["accessToken"], "gml-steve");

    using P = std::pair<int, std::string>;
    // Each failure with a retry left yields two records: 8 for the failed attempt, then 6 naming
    // the next one, so the percentage steps back. The HTML body carries no readable message, so a
    // fixed text takes its place.
    EXPECT_EQ(auth_progress(), (std::vector<P>{
                                   {8, "Ошибка авторизации на попытке 1/3: Сервер перегружен"},
                                   {6, "Повторная попытка соединения (2 из 3): Сервер перегружен"},
                                   {8, "Ошибка авторизации на попытке 2/3: invalid gml signin payload"},
                                   {6, "Повторная попытка соединения (3 из 3): invalid gml signin payload"},
                                   {14, "gml signin ok"},
                               }));
    // The wait is the 900 ms step times the number of the coming attempt: 900 x 2 = 1800, then 900
    // x 3 = 2700.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1800), std::chrono::milliseconds(2700)}));

    auto requests = net.requests_to(FakeNetwork::kGmlSigninPath);
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(json::parse(r.body), json::parse(R"({"login":"steve","password":"pw"})"));
        EXPECT_EQ(r.header("X-HWID").size(), 64u);
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
    auto log = log_text();
    EXPECT_NE(log.find("[launcher.command] gml signin retry attempt=2/3 reason=Сервер перегружен"), std::string::npos);
    EXPECT_NE(log.find("[launcher.api] gml signin response status=200 OK body={\"accessToken\":\"***\""), std::string::npos);
    EXPECT_EQ(log.find("gml-steve"), std::string::npos);
}

TEST_F(GmlSignin, ThirdFailureIsTheError) {
    // Distinct messages show which failure is reported. The third sits under detail, so that
    // nesting has to be read too.
    net.script_gml({{.status = 401, .body = R"({"message":"first"})"},
                    {.status = 401, .body = R"({"message":"second"})"},
                    {.status = 401, .body = R"({"detail":{"message":"third"}})"}});
    try {
        fetch_gml_session_with_retries(*app, {"steve", "pw"}, recording_timings());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "third");
    }
    auto progress = auth_progress();
    // Two retried failures give 2 x 2 = 4 records and the last failure adds none. ASSERT keeps
    // back() off an empty vector.
    ASSERT_EQ(progress.size(), 4u) << "no record for the last failure";
    EXPECT_EQ(progress.back().first, 6);
    EXPECT_EQ(net.count(FakeNetwork::kGmlSigninPath), 3u);

    // This direct fetch does not retry, so one scripted answer is enough. The empty object offers
    // no message, which brings out the fallback text.
    net.script_gml({{.status = 401, .body = "{}"}});
    EXPECT_THROW(
        {
            try {
                services::api::fetch_gml_session(*app->client, app->endpoints, {"x", "y"});
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), "gml signin failed");
                throw;
            }
        },
        Error);
}

// The tests above replace only the wait, so their expected durations and attempt numbers rest on
// these two defaults.
TEST(GmlRetryDefaults, NineHundredMillisecondsPerAttempt) {
    EXPECT_EQ(GmlRetryTimings{}.retry_step, std::chrono::milliseconds(900));
    EXPECT_EQ(services::launch::kGmlSigninAttempts, 3);
}

}  // namespace
}  // namespace vellora
