// Files from many hosts: a file its own host fails to deliver (refused,
// silent, an error status, wrong bytes, a short body) comes from the next
// host at once, without the finished files being fetched again; a mirror of
// the objects layout serves by hash; when every host fails, the error names
// each of them.
#include <gtest/gtest.h>

#include <set>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_install/agent.hpp"
#include "support/silent_server.hpp"

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeFileHost;

// The file's own host, a mirror of the same paths below "/m" and a store of
// objects by hash below "/store", plus a host that accepts and never answers.
struct Hosts {
    FakeFileHost primary;
    FakeFileHost mirror;
    FakeFileHost store;
    testing::SilentServer silent;

    std::vector<config::FileMirror> mirrors() const {
        return {{.base = mirror.url("/m"), .objects = false}, {.base = store.url("/store"), .objects = true}};
    }
};

const std::map<std::string, std::string> kFiles = {
    {"/files/a.jar", "the first file of the assembly"},
    {"/files/b.jar", "the second file, served corrupted by some hosts"},
    {"/files/c.jar", "the third file, cut short by some hosts"},
    // Missing on the mirror: only the store has it besides its own host.
    {"/files/d.jar", "the fourth file, by hash from the store"},
};

std::string object_path(const std::string& content) {
    std::string sha = FakeFileHost::sha256(content);
    return "/store/objects/" + sha.substr(0, 2) + "/" + sha;
}

class Mirrors : public testing::InstallFixture {
protected:
    Mirrors() { fast.first_byte_timeout = 300ms; }

    static void publish(Hosts& hosts) {
        for (const auto& [path, content] : kFiles) {
            hosts.primary.add(path, content);
            if (path != "/files/d.jar") hosts.mirror.add("/m" + path, content);
            hosts.store.add(object_path(content), content);
        }
    }

    std::vector<ManifestWorkItem> jobs(const std::string& primary_base, const fs::path& folder) const {
        std::vector<ManifestWorkItem> out;
        for (const auto& [path, content] : kFiles) {
            out.push_back({.relative_path = path.substr(1),
                           .target_path = folder / path.substr(1),
                           .url = primary_base + path,
                           .sha256 = FakeFileHost::sha256(content),
                           .size = content.size()});
        }
        return out;
    }

    PhaseCounters download(const Hosts& hosts, const std::vector<ManifestWorkItem>& work) {
        http::Client client{"test", {}, {}, hosts.mirrors()};
        return download_manifest_files(*app, client, work, {.phase = InstallPhase::assembly_files, .timings = fast});
    }
};

TEST_F(Mirrors, AFileItsOwnHostFailsComesFromTheNextHost) {
    struct Case {
        const char* name;
        // Makes the primary misbehave; returns the base of the files' own addresses.
        std::function<std::string(Hosts&)> primary;
        // The files the primary still delivers right.
        std::set<std::string> primary_serves;
    };
    const std::vector<Case> cases = {
        {"refusing connections",
         [](Hosts& h) {
             h.primary.server().stop();
             return h.primary.url("");
         },
         {}},
        {"accepting and never answering", [](Hosts& h) { return h.silent.url(""); }, {}},
        {"answering 503",
         [](Hosts& h) {
             for (const auto& [path, content] : kFiles) h.primary.fail(path, 1000, 503);
             return h.primary.url("");
         },
         {}},
        {"serving one corrupted file",
         [](Hosts& h) {
             h.primary.corrupt("/files/b.jar", "not the second file at all");
             return h.primary.url("");
         },
         {"/files/a.jar", "/files/c.jar", "/files/d.jar"}},
        {"cutting one file short",
         [](Hosts& h) {
             h.primary.cut_after("/files/c.jar", 7, 1000);
             return h.primary.url("");
         },
         {"/files/a.jar", "/files/b.jar", "/files/d.jar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hosts hosts;
        publish(hosts);
        const fs::path folder = games.path() / c.name;
        const auto work = jobs(c.primary(hosts), folder);
        shell->clear();

        EXPECT_EQ(download(hosts, work).downloaded, kFiles.size());

        bool mirror_named = false;
        for (const auto& detail : details()) {
            mirror_named = mirror_named || detail.find("(с зеркала " + hosts.mirror.url("/m") + ")") != std::string::npos;
        }
        EXPECT_EQ(mirror_named, c.primary_serves.size() < kFiles.size());
        for (const auto& [path, content] : kFiles) {
            SCOPED_TRACE(path);
            EXPECT_EQ(testing::read_file(folder / path.substr(1)), content);
            // Each file came right exactly once, from the first host that had it right.
            const bool from_primary = c.primary_serves.contains(path);
            const bool on_mirror = path != "/files/d.jar";
            if (from_primary) {
                EXPECT_EQ(hosts.primary.count(path), 1u);
            }
            EXPECT_EQ(hosts.mirror.count("/m" + path), from_primary ? 0u : 1u);
            EXPECT_EQ(hosts.store.count(object_path(content)), from_primary || on_mirror ? 0u : 1u);
        }

        // Finished files are never fetched again.
        const auto before = hosts.primary.server().requests().size() + hosts.mirror.server().requests().size() +
                            hosts.store.server().requests().size();
        EXPECT_EQ(download(hosts, work).downloaded, 0u);
        EXPECT_EQ(hosts.primary.server().requests().size() + hosts.mirror.server().requests().size() +
                      hosts.store.server().requests().size(),
                  before);
    }
}

TEST_F(Mirrors, WhenEveryHostFailsTheErrorNamesEachHost) {
    Hosts hosts;
    publish(hosts);
    hosts.primary.server().stop();
    hosts.mirror.server().stop();
    for (const auto& [path, content] : kFiles) hosts.store.fail(object_path(content), 1000, 503);
    const auto work = jobs(hosts.primary.url(""), games.path());
    try {
        download(hosts, work);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        const std::string text = e.message();
        EXPECT_NE(text.find("failed to download path=files/"), std::string::npos) << text;
        for (const auto& host : {hosts.primary.url(""), hosts.mirror.url("/m"), hosts.store.url("/store")}) {
            EXPECT_NE(text.find(host + " ("), std::string::npos) << host << " in " << text;
        }
        EXPECT_NE(text.find("503 Service Unavailable"), std::string::npos) << text;
    }
    for (const auto& [path, content] : kFiles) EXPECT_FALSE(fs::exists(games.path() / path.substr(1))) << path;
}

TEST_F(Mirrors, TheAgentJarComesFromAMirrorWhenItsHostIsDown) {
    Hosts hosts;
    hosts.mirror.add("/m/agent/authlib-injector.jar", "agent bytes");
    testing::EnvGuard address("AUTHLIB_INJECTOR_URL", hosts.primary.url("/agent/authlib-injector.jar"));
    hosts.primary.server().stop();
    http::Client client{"test", {}, {}, hosts.mirrors()};
    EXPECT_EQ(testing::read_file(ensure_authlib_injector(games.path(), client)), "agent bytes");
    EXPECT_EQ(hosts.mirror.count("/m/agent/authlib-injector.jar"), 1u);
}

}  // namespace
}  // namespace vellora::services::launcher_install
