/*
 * Follows optional mods from the served list to the player's stored choice. Fetching asks the
 * configured address, adding the entry's name and server to the query, and returns the list
 * unfiltered; filtering by entry is a separate step that the get command applies. The choice is
 * kept apart from the list, as a JSON array of ids in the app directory, in a file named after the
 * server name or, without one, the entry name. Reading tolerates a missing or damaged file, while
 * fetching reports its failures as errors with fixed texts.
 */
#include <gtest/gtest.h>

#include "commands/table.hpp"
#include "core/error.hpp"
#include "install_fixture.hpp"
#include "lib/startup.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "storage/storage.hpp"

#include <fstream>

namespace vellora::services::optional_mods {
namespace {

models::OptionalMod mod(const char* text) { return models::OptionalMod::from_json(json::parse(text)); }

models::ServerProfile entry(const char* name, std::optional<std::string> server = std::nullopt) {
    models::ServerProfile p{.name = name};
    p.server_name = std::move(server);
    return p;
}

std::vector<std::string> ids(const std::vector<models::OptionalMod>& mods) {
    std::vector<std::string> out;
    for (const auto& m : mods) out.push_back(m.id);
    return out;
}

TEST(OptionalModFilter, KeepsModsMeantForTheEntry) {
    std::vector<models::OptionalMod> mods = {
        mod(R"({"id": "s", "title": "S", "profiles": ["Survival"], "files": []})"),
        mod(R"({"id": "any", "title": "A", "profiles": [], "files": []})"),
        mod(R"({"id": "none", "title": "N", "files": []})"),
        mod(R"({"id": "other", "title": "O", "profiles": ["creative"], "files": []})"),
    };
    // The comparison ignores case and outer blanks, so "survival " meets "Survival". An empty
    // "profiles" list and an absent one both mean that the mod suits every entry.
    EXPECT_EQ(ids(filter_mods_for_profile(mods, entry("survival "))), (std::vector<std::string>{"s", "any", "none"}));
    // A match on the server name is enough: "Main" is in no list, yet "SURVIVAL" brings in the mod
    // "s".
    EXPECT_EQ(ids(filter_mods_for_profile(mods, entry("Main", "SURVIVAL"))),
              (std::vector<std::string>{"s", "any", "none"}));
    EXPECT_EQ(ids(filter_mods_for_profile(mods, entry("Main"))), (std::vector<std::string>{"any", "none"}));
}

TEST(OptionalModSelection, FileNamesFollowTheServerKey) {
    struct Case {
        models::ServerProfile profile;
        const char* file;
    };
    // The server name wins over the entry name. The key is trimmed and lower-cased, then
    // characters outside letters and digits become "_" one for one: "Sky Block #2" gives
    // "sky_block__2", its blank and "#" making the double underscore. "Sky-Block" and "sky block"
    // therefore share a file. A Cyrillic letter counts as one character, not as its two UTF-8
    // bytes.
    const std::vector<Case> cases = {
        {entry("x", "Sky Block #2"), "optional_mods_sky_block__2.json"},
        {entry("Sky-Block"), "optional_mods_sky_block.json"},
        {entry("sky block"), "optional_mods_sky_block.json"},
        {entry(""), "optional_mods_.json"},
        {entry("a.b"), "optional_mods_a_b.json"},
        {entry("Main\u00a0"), "optional_mods_main.json"},
        // Beyond ASCII: six hex digits of the key's SHA-256 keep servers apart.
        {entry(" Сервер "), "optional_mods_______-5a0338.json"},
        {entry("Лето"), "optional_mods_____-f5aede.json"},
        {entry("x", " Лето"), "optional_mods_____-f5aede.json"},
        {entry("Зима"), "optional_mods_____-ed5c0d.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(selection_file_name(c.profile), c.file);
}

TEST(OptionalModSelection, ChoosesTrimmedLowerCasedIds) {
    std::vector<models::OptionalMod> mods = {mod(R"({"id": "abc", "title": "", "files": []})"),
                                             mod(R"({"id": " abc", "title": "", "files": []})"),
                                             mod(R"({"id": "XyZ", "title": "", "files": []})")};
    // Chosen ids are trimmed and lower-cased before matching, so "xyz" finds "XyZ", which comes
    // back in its own spelling. The mod with the id " abc" stays out, and a blank choice picks
    // nothing.
    EXPECT_EQ(ids(chosen_mods(mods, {" ABC ", "  ", "xyz"})), (std::vector<std::string>{"abc", "XyZ"}));
    EXPECT_TRUE(chosen_mods(mods, {" "}).empty());
}

class OptionalModsService : public testing::InstallFixture {
protected:
    // The name must be a registered command, because the lookup result is dereferenced without a
    // check.
    commands::Answer run(const std::string& name, const json& args) {
        return commands::run_command(*commands::find_command(name), *app, "main", args);
    }
};

TEST_F(OptionalModsService, StoresReadsAndDeletesTheSelection) {
    auto profile = entry("Main");
    EXPECT_TRUE(read_selection(profile).empty());
    // The list is stored as given: order and repeated ids survive the round trip.
    write_selection(profile, {"b", "a", "b"});
    EXPECT_EQ(read_selection(profile), (std::vector<std::string>{"b", "a", "b"}));
    for (const char* damaged : {R"({"a":1})", "[1, 2]", "not json"}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the read below. An object, a list of numbers and broken JSON all read as an empty
        // choice instead of throwing.
        std::ofstream(home.app_dir() / selection_file_name(profile)) << damaged;
        EXPECT_TRUE(read_selection(profile).empty()) << damaged;
    }
    delete_selection(profile);
    // The second call finds no file and must still return normally.
    delete_selection(profile);
    EXPECT_FALSE(std::filesystem::exists(home.app_dir() / selection_file_name(profile)));
}

// "optional_mods_____.json" was once shared by every server named with four
// Cyrillic letters: nobody's choices are read from it, and it stays as it was.
TEST_F(OptionalModsService, CyrillicServersKeepTheirOwnChoices) {
    const auto shared = home.app_dir() / "optional_mods_____.json";
    write_selection(entry("Лето"), {"summer"});
    std::ofstream(shared) << R"(["old"])";
    // Both the other server's file and the shared one exist by now, so an empty answer shows that
    // neither is picked up.
    EXPECT_TRUE(read_selection(entry("Зима")).empty());
    write_selection(entry("Зима"), {"winter"});
    EXPECT_EQ(read_selection(entry("Лето")), (std::vector<std::string>{"summer"}));
    EXPECT_EQ(read_selection(entry("Зима")), (std::vector<std::string>{"winter"}));
    delete_selection(entry("Лето"));
    EXPECT_TRUE(read_selection(entry("Лето")).empty());
    EXPECT_EQ(read_selection(entry("Зима")), (std::vector<std::string>{"winter"}));
    EXPECT_EQ(testing::read_file(shared), R"(["old"])");
}

TEST_F(OptionalModsService, FetchesWithProfileAndServerAfterTheConfiguredQuery) {
    host.add_json("/api/optional-mods", {{"items", json::parse(R"([
        {"id": "a", "title": "A", "profiles": ["main"], "files": []},
        {"id": "b", "title": "B", "profiles": ["other"], "files": []}])")}});
    // Set before make_state, so that the state built next can take its endpoints from it. The
    // address already has a query, which the fetch must extend rather than replace.
    testing::EnvGuard url("OPTIONAL_MODS_URL", host.url("/api/optional-mods?channel=beta"));
    auto owned_local = lib::make_state(models::LauncherSettings::defaults(), shell, Platform::windows_x64());
    state::AppState& local = *owned_local;
    write_selection(entry("Main Server", "main"), {"gone", "a"});

    auto mods = fetch_optional_mods(*local.client, local.endpoints, entry("Main Server", "main"));
    // "b" is meant for another entry and is still returned, and the stored choice written above
    // does not narrow the list either.
    EXPECT_EQ(ids(mods), (std::vector<std::string>{"a", "b"}));
    auto request = host.server().requests_to("/api/optional-mods").back();
    EXPECT_EQ(request.query, "channel=beta&profile=Main+Server&server=main");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST_F(OptionalModsService, CommandsAnswerModsAndSelection) {
    // A bare array is accepted here just as the object with "items" is in the test above.
    host.add_json("/api/optional-mods", json::parse(R"([
        {"id": "a", "title": "A", "profiles": ["main"], "files": []},
        {"id": "b", "title": "B", "profiles": ["other"], "files": []}])"));
    json profile = {{"name", "Main"}};
    auto saved = run("save_optional_mods", {{"profile", profile}, {"selected", {"gone", "a"}}});
    ASSERT_TRUE(saved.ok) << saved.error;
    auto answer = run("get_optional_mods", {{"profile", profile}});
    ASSERT_TRUE(answer.ok) << answer.error;
    // Unlike the plain fetch, the command filters by entry, so "b" is gone. The choice is not
    // filtered: "gone" names no served mod and is still answered below.
    EXPECT_EQ(answer.value["mods"].size(), 1u);
    EXPECT_EQ(answer.value["mods"][0]["id"], "a");
    EXPECT_EQ(answer.value["selected"], ordered_json({"gone", "a"}));
}

TEST_F(OptionalModsService, FailuresHaveTheirMessages) {
    host.add("/bad-json", "{", "application/json");
    host.add_json("/not-list", {{"items", 5}});
    host.add("/status", "x");
    host.fail("/status", 1, 503);
    struct Case {
        std::string url;
        std::string error;
    };
    // One case for each stage that can fail: parsing, shape, status, address and connection. The
    // connection error quotes the final address with the profile added, the address error quotes
    // the configured text.
    const std::vector<Case> cases = {
        {host.url("/bad-json"), "optional mods json parse failed"},
        {host.url("/not-list"), "optional mods payload invalid"},
        {host.url("/status"), "optional mods request failed with status 503 Service Unavailable"},
        {"not a url", "invalid optional mods url: not a url"},
        {"http://127.0.0.1:1/x", "optional mods request failed for http://127.0.0.1:1/x?profile=Main"},
    };
    for (const auto& c : cases) {
        // A copy, so that the changed address does not leak into the fixture's app.
        config::EndpointConfig endpoints = app->endpoints;
        endpoints.optional_mods_url = c.url;
        try {
            fetch_optional_mods(*app->client, endpoints, entry("Main"));
            // Reached when nothing was thrown; without it a missing error would pass unnoticed.
            ADD_FAILURE() << c.url;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    config::EndpointConfig blank = app->endpoints;
    blank.optional_mods_url = "   ";
    // The cases above did reach this host. Their requests must be forgotten first, or the check
    // that a blank address sends nothing would fail.
    host.server().clear_requests();
    EXPECT_TRUE(fetch_optional_mods(*app->client, blank, entry("Main")).empty());
    EXPECT_TRUE(host.server().requests().empty());
}

}  // namespace
}  // namespace vellora::services::optional_mods
