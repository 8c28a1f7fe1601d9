// The game identity from the Gml sign-in answer.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/launcher_runtime/game_auth.hpp"

using namespace vellora;
using namespace vellora::services::launcher_runtime;

// Feeds sign-in answers to extract_game_auth, each with its own launch request, and compares
// either the whole identity or the exact error text. One loop serves both outcomes: a case with an
// empty error must return, and the others must throw. The agent argument is checked once, after
// the table.
TEST(GameAuth, IdentityFromTheAnswer) {
    struct Case {
        const char* what;
        const char* answer;
        std::optional<std::string> session_login;
        std::string request_login;
        GameAuth expected;
        std::string error;
    };
    // A present data member is used instead of the top level even when null, so the uuid beside it
    // is not found. A name blank after trimming gives way to the session's login, Alex, before the
    // request's, Steve.
    const std::vector<Case> cases = {
        {"defaults and request login", R"({"data":{"uuid":"u","accessToken":"t"}})", std::nullopt, "Steve",
         {"Steve", "u", "t", "clientId", "xuid"}, ""},
        {"blank name falls to the session", R"({"data":{"name":"  ","uuid":" u ","accessToken":"t"}})", "Alex", "Steve",
         {"Alex", "u", "t", "clientId", "xuid"}, ""},
        {"all members, no data", R"({"name":" Herobrine ","uuid":"u","accessToken":"t","clientId":"c","xuid":"x"})",
         std::nullopt, "", {"Herobrine", "u", "t", "c", "x"}, ""},
        {"null data", R"({"data":null,"uuid":"u","accessToken":"t"})", std::nullopt, "", {}, "gml payload is missing uuid"},
        {"no token", R"({"data":{"uuid":"u","accessToken":"   "}})", std::nullopt, "", {}, "gml payload is missing accessToken"},
        {"numeric uuid", R"({"uuid":5,"accessToken":"t"})", std::nullopt, "", {}, "gml payload is missing uuid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        models::LaunchRequest request;
        request.session.login = c.session_login;
        request.login = c.request_login;
        try {
            GameAuth auth = extract_game_auth(json::parse(c.answer), request);
            // Reached only when nothing was thrown, so a case that names an error fails here.
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(auth.username, c.expected.username);
            EXPECT_EQ(auth.uuid, c.expected.uuid);
            EXPECT_EQ(auth.access_token, c.expected.access_token);
            EXPECT_EQ(auth.client_id, c.expected.client_id);
            EXPECT_EQ(auth.xuid, c.expected.xuid);
            EXPECT_EQ(auth.user_type, "Mojang");
            EXPECT_EQ(auth.version_type, "release");
        } catch (const Error& e) {
            // A throw in a success case fails here, against the empty text.
            EXPECT_EQ(e.message(), c.error);
        }
    }
    EXPECT_EQ(agent_argument("/g/javaagent/a.jar", "https://gml/api"), "-javaagent:/g/javaagent/a.jar=https://gml/api");
}
