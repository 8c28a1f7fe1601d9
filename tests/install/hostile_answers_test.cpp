// The install's readers against hostile answers (assembly manifest, version
// document, optional mods, agent jar): each ends in a clear error, never a
// crash; addresses that are not http or https are refused, redirects
// included; a stalled agent download ends at the stall limit.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_install/agent.hpp"
#include "services/launcher_install/install.hpp"
#include "services/launcher_manifest/fetch.hpp"
#include "services/optional_mods/optional_mods.hpp"
#include "support/hostile_answers.hpp"

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeFileHost;
using testing::hostile_answers;

constexpr const char* kAgentPath = "/agent/authlib-injector.jar";

// Hosts a small install that succeeds as it stands: a manifest, the version document it points to,
// two libraries, a mod and the agent jar. The tests spoil one answer at a time and keep the
// members version and manifest as the good copies to serve again afterwards.
class InstallReaders : public testing::InstallFixture {
protected:
    // 1048576 bytes, used both as the client's body limits and as the size given to
    // hostile_answers, so the oversized answers are built against the limit that is really in
    // force.
    static constexpr std::uint64_t kCap = 1 << 20;

    InstallReaders() {
        host.add(kAgentPath, "agent");
        host.add("/f/client.jar", "client");
        host.add("/f/a.jar", "a");
        host.add("/maven/org/ow2/asm/asm/9.6/asm-9.6.jar", "asm");
        // The two libraries are located differently. The first has only a name and a repository
        // address, and its jar is hosted at the path built from org.ow2.asm:asm:9.6, which is
        // org/ow2/asm/asm/9.6/asm-9.6.jar. The second gives a full artifact address and carries a
        // platform rule.
        version = {
            {"id", "1.20.1"},
            {"downloads", {{"client", {{"url", host.url("/f/client.jar")}, {"sha256", sha("client")}, {"size", 6}}}}},
            {"libraries", json::array({{{"name", "org.ow2.asm:asm:9.6"}, {"url", host.url("/maven")}},
                                       {{"downloads", {{"artifact", {{"url", host.url("/f/a.jar")}, {"path", "a/a.jar"}}}}},
                                        {"rules", json::array({{{"action", "allow"}, {"os", {{"name", "windows"}}}}})}}})},
        };
        // The order of the files matters: a later test edits entry 0 as the version document and
        // entry 1 as the mod.
        manifest = {{"payload",
                     {{"files", json::array({{{"path", "/versions/1.20.1/1.20.1.json"}, {"url", host.url("/version.json")}},
                                             {{"path", "mods/a.jar"}, {"url", host.url("/f/a.jar")}, {"sha256", sha("a")},
                                              {"allowCategories", {"vip"}}}})},
                      {"directory_policy", {{"blacklist", {"mods/keep-*"}}}}}}};
        host.add_json("/version.json", version);
        host.add_json("/manifest.json", manifest);
    }

    static std::string sha(const std::string& text) { return FakeFileHost::sha256(text); }
    models::ServerProfile profile(const std::string& manifest_url) const {
        models::ServerProfile p{.name = "Main"};
        p.manifest_url = manifest_url;
        p.minecraft_version = "1.20.1";
        return p;
    }
    // Takes the client as a parameter, so that a test can choose between the fixture's client with
    // its small limits and the one the app itself holds.
    void install(const http::Client& with, const std::string& manifest_url) {
        InstallOptions options{.fetch = fast_fetch, .download = fast, .stop = {}};
        install_assembly(*app, with, profile(manifest_url), games.path().string(), std::nullopt, options);
    }
    void fetch_mods(const http::Client& with) {
        optional_mods::fetch_optional_mods(with, app->endpoints, profile(""));
    }

    // Small limits keep the over-the-cap answers small.
    http::Client client{"test", {.stall = 500ms, .memory_body = kCap, .download_body = kCap}};
    json version;
    json manifest;
};

TEST_F(InstallReaders, HostileAnswersEndInAClearError) {
    // Pins the checksum of the genuine jar, so that other bytes are refused even when their
    // transfer succeeds.
    testing::EnvGuard pin("AUTHLIB_INJECTOR_SHA256", sha("agent"));
    struct Reader {
        const char* name;
        const char* path;
        std::function<void()> read;
        // The error of a reader of files when only the bytes are wrong.
        const char* content_error = nullptr;
    };
    // The first two readers run the same install and differ in the path that gets the hostile
    // answer. The version document is reached only through a manifest that is still good.
    const std::vector<Reader> readers = {
        {"assembly manifest", "/manifest.json", [&] { install(client, host.url("/manifest.json")); }},
        {"version document", "/version.json", [&] { install(client, host.url("/manifest.json")); }},
        {"optional mods", "/api/optional-mods", [&] { fetch_mods(client); }},
        {"agent jar", kAgentPath, [&] { launcher_install::ensure_authlib_injector(games.path(), client); },
         "does not match AUTHLIB_INJECTOR_SHA256"},
    };
    for (const auto& reader : readers) {
        for (const auto& answer : hostile_answers(kCap)) {
            answer.serve(host.server(), reader.path);
            // The agent reader does not parse what it gets, so an answer that arrives intact can
            // only fail on its checksum. The JSON readers, and answers broken in transfer, are
            // held to the cause that the answer itself names.
            std::string cause = answer.transfer_ok && reader.content_error ? reader.content_error : answer.cause;
            testing::expect_error_with(reader.read, cause, std::string(reader.name) + ", " + answer.name);
        }
        // Checked after each reader, so neither a refused jar nor a failed install may leave an
        // agent file behind.
        EXPECT_FALSE(fs::exists(games / "javaagent" / launcher_install::kAuthlibInjectorFileName)) << reader.name;
        // Puts the good documents back over the last hostile answer; otherwise the version
        // document reader would already stop at the manifest.
        host.add_json("/manifest.json", manifest);
        host.add_json("/version.json", version);
    }
}

TEST_F(InstallReaders, WrongTypesAtEveryLevelGiveAClearError) {
    // Shows that the untouched documents work, so that a failure further down comes from the
    // changed value and not from the fixture.
    install(client, host.url("/manifest.json"));  // the good documents install
    struct Reader {
        const char* name;
        const char* path;
        json good;
        std::function<void()> read;
    };
    // Each reader carries its good document, from which the variants are made and which is served
    // again at the end.
    const std::vector<Reader> readers = {
        {"assembly manifest", "/manifest.json", manifest, [&] { install(client, host.url("/manifest.json")); }},
        {"version document", "/version.json", version, [&] { install(client, host.url("/manifest.json")); }},
        {"optional mods", "/api/optional-mods",
         {{"items", json::array({{{"id", "m"}, {"title", "M"}, {"profiles", {"Main"}},
                                  {"files", json::array({{{"path", "m.jar"}, {"url", host.url("/f/a.jar")},
                                                          {"sha256", sha("a")}, {"size", 1}}})}}})}},
         [&] { fetch_mods(client); }},
    };
    for (const auto& reader : readers) {
        for (const auto& variant : testing::wrong_type_variants(reader.good)) {
            // The variant replaces the document at the path the reader asks for, and its dump goes
            // into the label so that a failing one can be reproduced.
            host.add_json(reader.path, variant);
            testing::expect_clear_outcome(reader.read, std::string(reader.name) + " " + variant.dump());
        }
        // The manifest has to be whole again before the version document's turn, because that
        // reader passes through it first.
        host.add_json(reader.path, reader.good);
    }
}

TEST_F(InstallReaders, OnlyHttpAndHttpsAddressesAreRequested) {
    // The first address is an ordinary http one and only the redirect leaves http, so a check of
    // the requested address alone would not catch it.
    host.server().on("GET", "/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "file:///etc/passwd");
    });
    const std::string moved = host.url("/moved");
    struct Case {
        const char* name;
        std::function<void(json&)> arrange;
        std::string manifest_url;
        std::string cause;
    };
    // The cases cover both an address given directly and one reached by redirect, for documents
    // and for files. The upper-case FILE shows that the scheme is recognised in any letter case
    // and repeated in the error as it was written.
    const std::vector<Case> cases = {
        {"manifest address", [](json&) {}, "file:///etc/passwd",
         "refusing file:///etc/passwd: only http and https addresses are requested"},
        {"redirect of the manifest", [](json&) {}, moved,
         "refusing the redirect from " + moved + " to file:///etc/passwd"},
        {"version document address", [](json& m) { m["payload"]["files"][0]["url"] = "FILE:///etc/passwd"; },
         host.url("/manifest.json"), "refusing FILE:///etc/passwd"},
        {"file address", [](json& m) { m["payload"]["files"][1]["url"] = "ftp://127.0.0.1/a.jar"; },
         host.url("/manifest.json"), "refusing ftp://127.0.0.1/a.jar"},
        {"redirect of a file", [&](json& m) { m["payload"]["files"][1]["url"] = moved; }, host.url("/manifest.json"),
         "refusing the redirect from " + moved},
    };
    for (const auto& c : cases) {
        // Works on a copy, so that one case's edit does not carry over into the next.
        json changed = manifest;
        c.arrange(changed);
        host.add_json("/manifest.json", changed);
        // Uses the app's own client, so the refusal is shown to hold there and not just for the
        // client built by this fixture.
        testing::expect_error_with([&] { install(*app->client, c.manifest_url); }, c.cause, c.name);
    }
    // None of the cases may have written the mod, including those whose manifest was read
    // successfully.
    EXPECT_FALSE(fs::exists(games / "game_data/assembly/Main/mods/a.jar"));
}

TEST_F(InstallReaders, AStalledAgentDownloadEndsAtTheStallLimit) {
    host.stall(kAgentPath, 1);
    // The 500 ms in the message is the stall limit given to the fixture's client.
    testing::expect_error_with([&] { launcher_install::ensure_authlib_injector(games.path(), client); },
                               "request failed for " + host.url(kAgentPath) + ": no data from 127.0.0.1 for 500 ms", "stalled agent");
    EXPECT_FALSE(fs::exists(games / "javaagent" / launcher_install::kAuthlibInjectorFileName));
}

}  // namespace
}  // namespace vellora::services::launcher_install
