// The shared conventions of API calls: error bodies, two-factor detection,
// counters, game-server addresses and the generic JSON GET.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/api/service_client.hpp"
#include "services/http/stall.hpp"
#include "support/fake_file_host.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"
#include "support/silent_server.hpp"

namespace vellora::services::api {
namespace {

// Precedence runs from `detail.message` through a text `detail`, `message` and `error` to the
// first text inside an `errors` object. A value of the wrong type is passed over rather than
// printed: with `detail` 5 the answer comes from `error`, "err". A body that is not an object, or
// has none of these, gives the caller's fallback.
TEST(ApiErrorMessage, FirstMatchingRuleWins) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // In the `errors` row "taken" wins although `password` is written first, because parsed
    // objects keep their keys sorted and `email` comes before `password`. Inside an array the
    // first string counts, so [1,"second"] gives "second" while [1,2] moves on to key `b`.
    const std::vector<Case> cases = {
        {R"({"detail":{"message":"Bad code"},"message":"x"})", "Bad code"},
        {R"({"detail":{"code":1},"message":"x"})", "x"},
        {R"({"detail":"plain detail","message":"x"})", "plain detail"},
        {R"({"detail":5,"error":"err"})", "err"},
        {R"({"message":7,"error":"err"})", "err"},
        {R"({"errors":{"password":["too short"],"email":["taken"]}})", "taken"},
        {R"({"errors":{"a":[1,2],"b":"x"}})", "x"},
        {R"({"errors":{"a":[1,"second"],"b":"x"}})", "second"},
        {R"({"errors":{"a":{"nested":"no"}}})", "fallback"},
        {R"({"errors":["not an object"]})", "fallback"},
        {R"([])", "fallback"},
        {R"("just text")", "fallback"},
        {R"(null)", "fallback"},
        {R"({})", "fallback"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extract_api_error_message(json::parse(c.body), "fallback"), c.expected) << c.body;
    }
}

// The search ignores letter case and covers the whole body, not just the known fields. A different
// code does not end it: "locked" alone is false, but "locked" with an authenticator hint is true.
// The key of {"TOTP":1} is enough even though its value is a number.
TEST(ApiTotpRequirement, CodeOrWordsAnywhere) {
    struct Case {
        const char* body;
        bool expected;
    };
    const std::vector<Case> cases = {
        {R"({"detail":{"code":"totp_required"}})", true},
        {R"({"detail":{"code":"TOTP_REQUIRED"}})", true},
        {R"({"message":"Enter your Authenticator code"})", true},
        {R"({"error":"2FA"})", true},
        {R"({"detail":"Two-Factor needed"})", true},
        {R"({"detail":{"code":"locked"}})", false},
        {R"({"detail":{"code":"locked"},"hint":"use your authenticator"})", true},
        {R"({"detail":"Неверный логин или пароль"})", false},
        {R"({"TOTP":1})", true},
        {R"([])", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(body_contains_totp_requirement(json::parse(c.body)), c.expected) << c.body;
    }
}

TEST(ApiNormalizeU32, NumbersAndDecimalText) {
    struct Case {
        // An absent value and a JSON null are different inputs here, and both must come out as no
        // number.
        std::optional<json> value;
        std::optional<std::uint32_t> expected;
    };
    // The limit is on the value, not on the length of the text: thirteen digits ending in 42 give
    // 42, while 4294967296, one above the largest 32-bit value, is refused instead of wrapping to
    // 0. Text may have spaces around it, one plus sign and leading zeros, so " +007 " is 7. The
    // float 3.0 is refused although it is whole.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {json(42), 42u},
        {json(0), 0u},
        {json(4294967295ULL), 4294967295u},
        {json(4294967296ULL), std::nullopt},
        {json(-1), std::nullopt},
        {json(3.0), std::nullopt},
        {json(" +007 "), 7u},
        {json("0000000000042"), 42u},
        {json("4294967295"), 4294967295u},
        {json("4294967296"), std::nullopt},
        {json("1e3"), std::nullopt},
        {json("+"), std::nullopt},
        {json("-"), std::nullopt},
        {json("-5"), std::nullopt},
        {json("++5"), std::nullopt},
        {json(""), std::nullopt},
        {json("   "), std::nullopt},
        {json("12a"), std::nullopt},
        {json(true), std::nullopt},
        {json(nullptr), std::nullopt},
        {json::array({1}), std::nullopt},
    };
    for (const auto& c : cases) {
        // The optional is tested before `dump()`, since reading an empty one is undefined
        // behaviour.
        EXPECT_EQ(normalize_u32(c.value), c.expected) << (c.value ? c.value->dump() : "absent");
    }
}

TEST(ApiStatusParams, HostAndPortForms) {
    struct Case {
        std::optional<std::string> host;
        std::optional<std::string> port;
        std::optional<StatusParams> expected;
    };
    // A port inside the host is split off only if no separate port is given or both agree: 25570
    // with " 25570 " splits, 25570 with 25565 leaves the host text whole. Closed brackets always
    // come off, and there the separate port wins, as 1234 does over 25570. Without a usable port
    // the result is 25565, and a blank or absent host gives no parameters at all.
    const std::vector<Case> cases = {
        {"10.0.0.5:25570", std::nullopt, StatusParams{"10.0.0.5", "25570"}},
        {"10.0.0.5:25570", "25565", StatusParams{"10.0.0.5:25570", "25565"}},
        {"10.0.0.5:25570", " 25570 ", StatusParams{"10.0.0.5", "25570"}},
        {"10.0.0.5:+0080", std::nullopt, StatusParams{"10.0.0.5", "80"}},
        {"10.0.0.5:65536", std::nullopt, StatusParams{"10.0.0.5:65536", "25565"}},
        {":25570", std::nullopt, StatusParams{":25570", "25565"}},
        {"[2001:db8::1]:25570", std::nullopt, StatusParams{"2001:db8::1", "25570"}},
        {"[2001:db8::1]:+0080", std::nullopt, StatusParams{"2001:db8::1", "80"}},
        {"[2001:db8::1]:25570", "1234", StatusParams{"2001:db8::1", "1234"}},
        {"[2001:db8::1]:bad", std::nullopt, StatusParams{"2001:db8::1", "25565"}},
        {"[2001:db8::1", std::nullopt, StatusParams{"[2001:db8::1", "25565"}},
        {"2001:db8::1", std::nullopt, StatusParams{"2001:db8::1", "25565"}},
        {"10.0.0.5:abc", std::nullopt, StatusParams{"10.0.0.5:abc", "25565"}},
        {"  play.example.net  ", " 25580 ", StatusParams{"play.example.net", "25580"}},
        {"play.example.net", "  ", StatusParams{"play.example.net", "25565"}},
        {"   ", std::nullopt, std::nullopt},
        {std::nullopt, "25565", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new profile for each row keeps a host or port of the previous row from filling in for
        // an absent one.
        models::ServerProfile profile;
        profile.name = "test";
        profile.online_host = c.host;
        profile.online_port = c.port;
        EXPECT_EQ(extract_status_params(profile), c.expected) << c.host.value_or("<none>") << " / " << c.port.value_or("<none>");
    }
}

TEST(ApiMaskTokens, TokensAtAnyDepthAreMasked) {
    // Both spellings, camel case and snake case, appear at the top level, in a nested object and
    // in an object inside an array, so a mask that looks only at the top or at one spelling fails.
    json body = json::parse(R"({"accessToken":"a1","data":{"refresh_token":"r1","list":[{"access_token":"a2"}]},
                               "refreshToken":"r2","login":"steve"})");
    std::string text = to_compact(mask_tokens(body));
    // The quotes around the secret match it as a complete JSON string, so the same two letters
    // inside a longer word do not count as a leak.
    for (const char* secret : {"a1", "a2", "r1", "r2"}) EXPECT_EQ(text.find(std::string("\"") + secret + "\""), std::string::npos);
    // The login must survive, otherwise a mask that wiped the whole body would pass too.
    EXPECT_NE(text.find("steve"), std::string::npos);
    EXPECT_NE(text.find(kTokenMask), std::string::npos);
}

// Members are built in this order and destroyed in reverse, so the sandbox is in place before the
// server and client exist and outlives them both.
class FetchValue : public ::testing::Test {
protected:
    testing::HomeSandbox home;  // the log file lands in the sandbox
    testing::FakeServer server;
    http::Client client{"test"};
};

TEST_F(FetchValue, AnswersAndFailures) {
    // This 404 with an empty body must come back as an empty array, while the 404 of `/missing` is
    // an error.
    server.json("GET", "/launcher/assemblies-manifest", 404, "");
    // An empty body under status 200 is not taken for an empty value: it fails as a JSON parse
    // error.
    server.json("GET", "/news", 200, "");
    server.json("GET", "/ok", 200, R"({"b":1,"a":[true]})");
    server.json("GET", "/missing", 404, R"({"detail":"nope"})");
    server.text("GET", "/html", 200, "<html>");

    EXPECT_EQ(fetch_value(client, server.url("/launcher/assemblies-manifest")), json::array());
    EXPECT_EQ(fetch_value(client, server.url("/ok")), json::parse(R"({"a":[true],"b":1})"));

    struct Failure {
        std::string path;
        std::string message;
    };
    // A parse failure quotes the address and the body received, so the empty body of `/news`
    // leaves nothing after "body=". A bad status is reported by its code and reason alone, without
    // the "nope" from the body.
    const std::vector<Failure> failures = {
        {"/news", "json parse failed for " + server.url("/news") + " body="},
        {"/html", "json parse failed for " + server.url("/html") + " body=<html>"},
        {"/missing", "request failed with status 404 Not Found"},
    };
    for (const auto& f : failures) {
        try {
            fetch_value(client, server.url(f.path));
            ADD_FAILURE() << f.path << " did not fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), f.message);
            // Only the parse failures must carry a second link in the chain, the parser's own
            // error.
            if (f.path != "/missing") {
                EXPECT_GT(e.chain().size(), 1u) << "parser error kept as cause";
            }
        }
    }
    auto log = testing::read_file(home.app_dir() / "launcher.log");
    // An empty body is logged as `<empty>`. The `/ok` body was sent with `b` first but is expected
    // with `a` first, so the log holds the parsed value written out again, not the bytes received.
    EXPECT_NE(log.find("[launcher.api] get response status=404 Not Found body=<empty>"), std::string::npos);
    EXPECT_NE(log.find("[launcher.api] get response status=200 OK body={\"a\":[true],\"b\":1}"), std::string::npos);
    EXPECT_EQ(server.requests_to("/ok").at(0).header("Accept"), "application/json");
}

TEST_F(FetchValue, TransportFailureNamesTheUrl) {
    // The address is taken while the server still runs. After the stop there is no HTTP answer to
    // report a status from, so the message names the URL and the transport error stays beneath it
    // as the cause.
    std::string url = server.url("/gone");
    server.stop();
    try {
        fetch_value(client, url);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "request failed for " + url);
        EXPECT_GT(e.chain().size(), 1u);
    }
}

// Nothing arrives for the stall limit, before the answer's head or in its
// body: the stall is found beneath the context around it (the command
// boundary answers with it), and the log gets the whole chain.
TEST_F(FetchValue, AStallIsWhatThePlayerReads) {
    using namespace std::chrono_literals;
    // The 300 ms limit keeps the test short and is the number expected in the error text.
    http::Client impatient{"test", {.stall = 300ms}};
    testing::SilentServer silent;
    testing::FakeFileHost host;
    // The first bytes of the body, then nothing until the host goes.
    host.add("/news", R"([{"title":"a"}])");
    // The body has 15 bytes, so after the first 4 there is still something to wait for, and the
    // one-minute pause far exceeds the 300 ms limit.
    host.throttle("/news", 4, std::chrono::minutes(1));
    struct Case {
        std::string url;
        std::string context;
    };
    // The context tells where the stall happened: before the head the request itself failed, after
    // it the reading of the body did.
    const std::vector<Case> cases = {
        {silent.url("/news"), "request failed for " + silent.url("/news")},
        {host.url("/news"), "read response body failed"},
    };
    for (const auto& c : cases) {
        try {
            fetch_value(impatient, c.url);
            ADD_FAILURE() << c.url << " did not fail";
        } catch (const Error& e) {
            EXPECT_EQ(http::stall_in(e), "no data from 127.0.0.1 for 300 ms") << e.chain_text();
            // The chain is exactly two links, the context and the stall, whereas `stall_in` above
            // returns only the part after the context.
            EXPECT_EQ(e.chain_text(), c.context + ": no data from 127.0.0.1 for 300 ms");
        }
    }
}

}  // namespace
}  // namespace vellora::services::api
