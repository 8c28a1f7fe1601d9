// The catalogue's readers against hostile answers: every one ends in a clear
// error (or, for wrong types, a clear error or a lenient value), never a
// crash, and the status probes of one catalogue load stay within one wait.
#include <gtest/gtest.h>

#include "account_fixture.hpp"
#include "core/error.hpp"
#include "services/api/catalogue.hpp"
#include "support/hostile_answers.hpp"

namespace vellora {
namespace {

using testing::FakeNetwork;
using testing::hostile_answers;
using testing::wrong_type_variants;

// Drives the news, status and assemblies readers through a fake server that returns broken bodies,
// wrongly typed fields or late replies. News and status are read with the fixture's own client,
// while assemblies go through the app and its client, so the two have different body limits. Each
// test installs an answer on the reader's path first and then calls the reader.
class CatalogueReaders : public testing::AccountFixture {
protected:
    // A small memory limit keeps the over-the-cap answers small.
    static constexpr std::uint64_t kCap = 1 << 20;
    // The limit is 1 << 20 bytes, or 1 MiB, so a body just over it is cheap to build and send.
    services::http::Client client{"test", {.memory_body = kCap}};
};

TEST_F(CatalogueReaders, HostileAnswersEndInAClearError) {
    // cap must equal the memory limit of the client that read uses: the hostile answers are built
    // from it, and with a larger real limit an oversized body would no longer be refused for its
    // size.
    struct Reader {
        const char* name;
        const char* path;
        std::uint64_t cap;
        std::function<void()> read;
    };
    const std::vector<Reader> readers = {
        {"news", FakeNetwork::kNewsPath, kCap, [&] { services::api::fetch_news(client, app->endpoints); }},
        {"status", FakeNetwork::kStatusPath, kCap, [&] { services::api::fetch_server_status(client, "h", "1"); }},
        // The command's own client, with the real 64 MiB limit.
        {"assemblies", FakeNetwork::kAssembliesPath, app->client->limits().memory_body,
         [&] { services::api::fetch_assemblies(*app); }},
    };
    for (const auto& reader : readers) {
        for (const auto& answer : hostile_answers(reader.cap)) {
            answer.serve(net.server(), reader.path);
            testing::expect_error_with(reader.read, answer.cause, std::string(reader.name) + ", " + answer.name);
        }
    }
}

TEST_F(CatalogueReaders, WrongTypesAtEveryLevelGiveAClearError) {
    struct Reader {
        const char* name;
        const char* path;
        json good;
        std::function<void()> read;
    };
    // The samples hold numbers both as numbers and as text, such as players.online "1" beside max
    // 2. A field left out of a sample gets no wrong-type variant.
    const std::vector<Reader> readers = {
        {"news", FakeNetwork::kNewsPath,
         json::parse(R"([{"id":1,"title":"T","summary":"S","content":"C","images":["a.png"],
                         "createdAt":"2026-01-01T00:00:00Z"}])"),
         [&] { services::api::fetch_news(client, app->endpoints); }},
        {"assemblies", FakeNetwork::kAssembliesPath,
         json::parse(R"({"data":[{"name":"Main","serverName":"main","loader":"forge","minecraftVersion":"1.20.1",
                         "requiredRoleId":3,"manifestUrl":"http://127.0.0.1:1/m","onlineHost":"10.0.0.5:25570",
                         "onlinePort":"25570","online":true,"playersOnline":1,"playersMax":2}]})"),
         [&] { services::api::fetch_assemblies(*app); }},
        {"status", FakeNetwork::kStatusPath,
         json::parse(R"({"online":true,"players":{"online":"1","max":2},"playersOnline":1,"players_max":2})"),
         [&] { services::api::fetch_server_status(client, "h", "1"); }},
    };
    for (const auto& reader : readers) {
        for (const auto& variant : wrong_type_variants(reader.good)) {
            // The variant replaces the previous answer on the path, and its JSON goes into the
            // label below, so a failure shows the exact shape that caused it.
            net.server().json("GET", reader.path, 200, variant.dump());
            testing::expect_clear_outcome(reader.read, std::string(reader.name) + " " + variant.dump());
        }
    }
}

TEST_F(CatalogueReaders, StatusProbesShareOneWait) {
    using namespace std::chrono_literals;
    // The list is bare here, while the sample above wraps it in data; both forms are read. No port
    // is given, so the probes are expected on 25565.
    net.set_assemblies({.status = 200,
                        .body = R"([{"name":"A","onlineHost":"a"},{"name":"B","onlineHost":"b"},
                                    {"name":"C","onlineHost":"c"}])"});
    for (const char* host : {"a", "b", "c"}) {
        // Each host would report online, but 1500 ms is far beyond the 300 ms budget, so a false
        // below can only come from the missing reply.
        net.set_status(host, "25565", {.status = 200, .body = R"({"online":true})", .delay = 1500ms});
    }
    auto entries = services::api::fetch_assemblies(*app, 300ms);
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) EXPECT_EQ(entry.online, false) << entry.name;
    EXPECT_EQ(net.count(FakeNetwork::kStatusPath), 1u) << "the first probe spends the whole budget";

    // Only the probe that was made is remembered: the others are asked next time.
    for (const char* host : {"a", "b", "c"}) net.set_status(host, "25565", {.status = 200, .body = R"({"online":true})"});
    entries = services::api::fetch_assemblies(*app, 5s);
    // The server would now say true for this host too; false is the remembered result of the
    // timed-out probe.
    EXPECT_EQ(entries[0].online, false);
    EXPECT_EQ(entries[1].online, true);
    EXPECT_EQ(entries[2].online, true);
}

}  // namespace
}  // namespace vellora
