// News, the assemblies catalogue and the game-server status with its cache.
#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "core/error.hpp"
#include "services/api/catalogue.hpp"

namespace vellora {
namespace {

using testing::AccountFixture;
using testing::FakeNetwork;

// GoogleTest builds a new fixture object for each test. The request counts below are absolute
// numbers, so they hold only while the fake network starts every test with nothing recorded.
class Catalogue : public AccountFixture {};

TEST_F(Catalogue, NewsInOrderAndItsFailures) {
    net.set_news({.status = 200, .body = R"([{"id":2,"title":"B","images":["x.png"]},{"id":1,"title":"A"}])"});
    auto ok = run("fetch_news");
    ASSERT_TRUE(ok.ok) << ok.error;
    ASSERT_EQ(ok.value.size(), 2u);
    // The ids arrive as 2 then 1, so this would fail if the list were sorted by id instead of kept
    // in payload order.
    EXPECT_EQ(ok.value[0]["title"], "B");
    EXPECT_EQ(ok.value[1]["id"], 1);
    EXPECT_EQ(net.requests_to(FakeNetwork::kNewsPath).back().param("limit"), "4");

    // The parse error quotes the request address, so the expected text is built from the app's own
    // endpoint. With an empty body nothing follows "body=".
    std::string url = app->endpoints.news_list_url;
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // The rows fail at different stages: text that is no JSON, JSON of the wrong shape (an object
    // around the list, or an item without an id), and an error status, whose body does not reach
    // the message.
    const std::vector<Case> cases = {
        {200, "", "json parse failed for " + url + " body="},
        {200, R"({"items":[]})", "json conversion failed"},
        {200, R"([{"title":"no id"}])", "json conversion failed"},
        {500, R"({"detail":"down"})", "request failed with status 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        net.set_news({.status = c.status, .body = c.body});
        EXPECT_EQ(run("fetch_news").error, c.expected) << c.body;
    }
}

TEST_F(Catalogue, ListLocation) {
    const std::string list = R"([{"name":"A"},{"name":"B"}])";
    struct Case {
        std::string body;
        std::vector<std::string> names;
    };
    // A bare array is taken as it is. In an object, an "items" array wins over "data", but an
    // "items" that is no array is passed over, so the third row still gives A and B. An unknown
    // key or a blank body gives an empty list, not an error.
    const std::vector<Case> cases = {
        {list, {"A", "B"}},
        {R"({"data":)" + list + "}", {"A", "B"}},
        {R"({"items":{},"data":)" + list + "}", {"A", "B"}},
        {R"({"items":[{"name":"I"}],"data":)" + list + "}", {"I"}},
        {R"({"assemblies":)" + list + "}", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        net.set_assemblies({.status = 200, .body = c.body});
        auto answer = run("fetch_assemblies");
        ASSERT_TRUE(answer.ok) << c.body << ": " << answer.error;
        std::vector<std::string> names;
        for (const auto& entry : answer.value) names.push_back(entry["name"]);
        EXPECT_EQ(names, c.names) << c.body;
    }
    net.set_assemblies({.status = 404, .body = ""});
    EXPECT_TRUE(run("fetch_assemblies").ok) << "an empty manifest body is an empty list whatever the status";

    // One entry with a name that is not a string rejects the whole payload; the entry is not
    // skipped.
    net.set_assemblies({.status = 200, .body = R"([{"name":5}])"});
    EXPECT_EQ(run("fetch_assemblies").error, "invalid assemblies payload");
    net.set_assemblies({.status = 503, .body = R"({"detail":"x"})"});
    EXPECT_EQ(run("fetch_assemblies").error, "request failed with status 503 Service Unavailable");
}

TEST_F(Catalogue, AddressesStatusAndOneRequestPerAddress) {
    // The five entries cover a port inside the host, snake_case keys with padding, no host at all,
    // a null port that becomes 25565, and a server whose status request fails.
    net.set_assemblies({.status = 200, .body = R"([
        {"name":"A","onlineHost":"10.0.0.5:25570","online":false},
        {"name":"B","online_host":" 10.0.0.5 ","online_port":"25570"},
        {"name":"C","online":true,"playersOnline":9},
        {"name":"D","onlineHost":"play.example.net","onlinePort":null},
        {"name":"E","onlineHost":"down.example.net","onlinePort":"25565"}
    ])"});
    net.set_status("10.0.0.5", "25570", {.status = 200, .body = R"({"online":true,"players":{"online":"12","max":100}})"});
    net.set_status("play.example.net", "25565", {.status = 200, .body = R"({"online":"yes","playersOnline":3})"});
    net.set_status("down.example.net", "25565", {.status = 503, .body = "{}"});

    auto answer = run("fetch_assemblies");
    ASSERT_TRUE(answer.ok) << answer.error;
    const auto& list = answer.value;
    ASSERT_EQ(list.size(), 5u);

    EXPECT_EQ(list[0]["onlineHost"], "10.0.0.5");
    EXPECT_EQ(list[0]["onlinePort"], "25570");
    // The catalogue said false for A; the status answer replaces it. The player count sent as the
    // string "12" comes out as a number.
    EXPECT_EQ(list[0]["online"], true);
    EXPECT_EQ(list[0]["playersOnline"], 12);
    EXPECT_EQ(list[0]["playersMax"], 100);
    EXPECT_EQ(list[1]["onlineHost"], " 10.0.0.5 ") << "equal once trimmed: left as the catalogue gave it";
    EXPECT_EQ(list[1]["onlinePort"], "25570");
    EXPECT_EQ(list[1]["online"], true);

    EXPECT_TRUE(list[2]["online"].is_null()) << "the catalogue's own claim is dropped";
    EXPECT_TRUE(list[2]["playersOnline"].is_null());

    EXPECT_EQ(list[3]["onlinePort"], "25565");
    // Only a JSON true counts as online. The string "yes" gives false, yet the player count beside
    // it is kept.
    EXPECT_EQ(list[3]["online"], false);
    EXPECT_EQ(list[3]["playersOnline"], 3);
    EXPECT_TRUE(list[3]["playersMax"].is_null());

    EXPECT_EQ(list[4]["online"], false) << "a failing status endpoint shows the server offline";

    auto status = net.requests_to(FakeNetwork::kStatusPath);
    ASSERT_EQ(status.size(), 3u) << "one request per address";
    EXPECT_EQ(status[0].query, "host=10.0.0.5&port=25570");
    // The cache key is the trimmed host and the port joined by a colon, which is how A and B share
    // one entry.
    EXPECT_TRUE(app->server_status_cache.get().contains("10.0.0.5:25570"));

    // A reload within the cache's life asks nothing again.
    ASSERT_TRUE(run("fetch_assemblies").ok);
    // The count stays at 3 although one of the three requests failed, so failures are served from
    // the cache too.
    EXPECT_EQ(net.count(FakeNetwork::kStatusPath), 3u);
}

TEST_F(Catalogue, StatusBodies) {
    struct Case {
        std::string body;
        state::ServerStatus expected;
    };
    // The first player key that is present decides, even when its value is unusable: a null
    // playersOnline hides players_online 4, and players.online -1 hides playersOnline 2. If
    // "players" merely lacks "online", the search goes on and finds 2.
    const std::vector<Case> cases = {
        {R"({"online":true,"players":{"online":"12","max":100}})", {true, 12u, 100u}},
        {R"({"online":"yes","playersOnline":3})", {false, 3u, std::nullopt}},
        {R"({"online":true,"players_online":4,"players_max":"20"})", {true, 4u, 20u}},
        {R"({"online":true,"playersOnline":null,"players_online":4})", {true, std::nullopt, std::nullopt}},
        {R"({"online":true,"players":{"max":8},"playersOnline":2})", {true, 2u, 8u}},
        {R"({"online":true,"players":{"online":-1},"playersOnline":2})", {true, std::nullopt, std::nullopt}},
        {R"([])", {false, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        // This call goes past the cache, so one address can get a new body on each pass.
        net.set_status("h", "1", {.status = 200, .body = c.body});
        EXPECT_EQ(services::api::fetch_server_status(*app->client, "h", "1"), c.expected) << c.body;
    }
    struct Failure {
        int status;
        std::string body;
        std::string expected;
    };
    const std::vector<Failure> failures = {
        {503, "{}", "request to server status endpoint failed with status 503 Service Unavailable"},
        {200, "nope", "failed to parse server status response"},
    };
    for (const auto& f : failures) {
        net.set_status("h", "1", {.status = f.status, .body = f.body});
        try {
            services::api::fetch_server_status(*app->client, "h", "1");
            ADD_FAILURE() << f.body;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), f.expected);
        }
    }
    testing::EnvGuard dead("LAUNCHER_STATUS_URL", "http://127.0.0.1:1/status");
    // EXPECT_THROW checks only the type, so the inner catch compares the message and rethrows.
    EXPECT_THROW(
        {
            try {
                services::api::fetch_server_status(*app->client, "h", "1");
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), "failed to request status for h:1");
                throw;
            }
        },
        Error);
}

TEST_F(Catalogue, FailureIsCachedAsOfflineUntilStale) {
    using namespace std::chrono_literals;
    // The time is passed in, so expiry is tested without waiting.
    auto t0 = std::chrono::steady_clock::now();
    net.set_status("srv", "25565", {.status = 503, .body = "{}"});
    // The direct fetch throws on a 503; the cached call turns it into a default, offline status.
    EXPECT_EQ(services::api::get_cached_server_status(*app, "srv", "25565", t0), state::ServerStatus{});

    net.set_status("srv", "25565", {.status = 200, .body = R"({"online":true,"playersOnline":1})"});
    // Age is cut to whole seconds: 2030.999 counts as 2030 and is still fresh, while 2031 is stale
    // and causes the second request.
    EXPECT_FALSE(services::api::get_cached_server_status(*app, "srv", "25565", t0 + 2030s + 999ms).online)
        << "still fresh at 2030 whole seconds";
    EXPECT_EQ(net.count(FakeNetwork::kStatusPath), 1u);

    auto later = services::api::get_cached_server_status(*app, "srv", "25565", t0 + 2031s);
    EXPECT_TRUE(later.online);
    EXPECT_EQ(later.players_online, 1u);
    EXPECT_EQ(net.count(FakeNetwork::kStatusPath), 2u);
    EXPECT_EQ(services::api::kStatusCacheFreshFor, 2030s);
}

}  // namespace
}  // namespace vellora
