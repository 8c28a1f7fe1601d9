/*
 * Checks how the agent jar is downloaded into the javaagent folder, reused and refused, using a
 * fake file host and a temporary games folder. ensure_authlib_injector returns a jar that is
 * already there or fetches one, and old files are cleared only along with a fetch.
 * find_authlib_injector_jar takes just the folder and finds nothing when the jar is missing or
 * fails the checksum pinned in AUTHLIB_INJECTOR_SHA256.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "install_fixture.hpp"
#include "services/launcher_install/agent.hpp"

#include <set>

namespace vellora::services::launcher_install {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileHost;
using testing::read_file;

using AgentJar = testing::InstallFixture;
const char* kAgentPath = "/agent/authlib-injector.jar";

TEST_F(AgentJar, DownloadsTheJarAndRemovesStaleOnes) {
    host.add(kAgentPath, "agent bytes");
    games.write("javaagent/authlib-injector-1.2.4.jar", "old");
    // This name has to differ from kAuthlibInjectorFileName, or the old file would count as
    // present and come back with its old bytes.
    games.write("javaagent/authlib-injector.jar", "old");
    games.write("javaagent/notes.txt", "keep");
    games.write("javaagent/Authlib-injector-x.jar", "case differs: keep");
    // What downloads killed midway left.
    games.write(std::string("javaagent/") + kAuthlibInjectorFileName + ".0badf00d.download", "partial");
    games.write(std::string("javaagent/") + kAuthlibInjectorFileName + ".download", "partial");
    auto path = ensure_authlib_injector(games.path(), *app->client);
    EXPECT_EQ(path, games / "javaagent" / kAuthlibInjectorFileName);
    EXPECT_EQ(read_file(path), "agent bytes");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(games / "javaagent")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{kAuthlibInjectorFileName, "notes.txt", "Authlib-injector-x.jar"}));
}

TEST_F(AgentJar, APresentJarIsReusedAndStaleOnesStay) {
    host.add(kAgentPath, "agent bytes");
    games.write(std::string("javaagent/") + kAuthlibInjectorFileName, "present");
    games.write("javaagent/authlib-injector-1.2.4.jar", "old");
    // With no checksum pinned, the content of a present jar is not compared with anything, so
    // "present" is returned as it is.
    EXPECT_EQ(read_file(ensure_authlib_injector(games.path(), *app->client)), "present");
    EXPECT_EQ(host.count(kAgentPath), 0u);
    EXPECT_TRUE(fs::exists(games / "javaagent/authlib-injector-1.2.4.jar"));
}

TEST_F(AgentJar, FailuresLeaveNoJarBehind) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    // Lives outside the cases so that the variable is still set when the download runs after
    // arrange() has returned. It stays set until the test ends, so a case added after the pinned
    // one would run pinned too.
    std::optional<testing::EnvGuard> pin;
    const std::vector<Case> cases = {
        {"missing on the server", [] {}, "failed to download authlib-injector.jar"},
        {"connection closed mid-body",
         [this] {
             host.add(kAgentPath, std::string(100000, 'j'));
             // One broken response is enough to fail: a second attempt would receive the whole
             // body and no error would come.
             host.close_midway(kAgentPath, 1);
         },
         "failed to read authlib-injector response body"},
        {"pinned checksum differs",
         [this, &pin] {
             host.add(kAgentPath, "tampered");
             pin.emplace("AUTHLIB_INJECTOR_SHA256", FakeFileHost::sha256("genuine"));
         },
         "authlib-injector.jar does not match AUTHLIB_INJECTOR_SHA256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        try {
            ensure_authlib_injector(games.path(), *app->client);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_FALSE(find_authlib_injector_jar(games.path()).has_value());
        std::size_t files = 0;
        // The iterator throws on a missing folder, so this also requires javaagent to exist after
        // each failure.
        for (const auto& e : fs::directory_iterator(games / "javaagent")) files += e.is_regular_file();
        EXPECT_EQ(files, 0u);
    }
}

TEST_F(AgentJar, APinnedChecksumRefusesAJarOnDisk) {
    host.add(kAgentPath, "genuine");
    testing::EnvGuard pin("AUTHLIB_INJECTOR_SHA256", FakeFileHost::sha256("genuine"));
    games.write(std::string("javaagent/") + kAuthlibInjectorFileName, "half-writ");
    // The pin turns a present but incomplete jar into no jar, which makes the next call download
    // it again.
    EXPECT_FALSE(find_authlib_injector_jar(games.path()).has_value());
    EXPECT_EQ(read_file(ensure_authlib_injector(games.path(), *app->client)), "genuine");
    EXPECT_EQ(find_authlib_injector_jar(games.path()), games / "javaagent" / kAuthlibInjectorFileName);
}

}  // namespace
}  // namespace vellora::services::launcher_install
