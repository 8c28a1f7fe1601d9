// The Java runtime download against hostile and stalled hosts: a clear error
// naming what happened, and nothing that looks installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_builder.hpp"
#include "core/error.hpp"
#include "core/sha256.hpp"
#include "services/http/client.hpp"
#include "services/launcher_runtime/java.hpp"
#include "support/fake_file_host.hpp"
#include "support/hostile_answers.hpp"
#include "support/sandbox.hpp"

namespace vellora::services::launcher_runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvGuard;

// Drives ensure_java_runtime against fake hosts and checks one of two ends: bin/java in place, or
// an error naming the cause with no runtime folder or working files left. The fixture's members
// build on one another in declaration order: the host gives the address that one environment guard
// publishes, and the archive gives the hash that the other pins. Each test arranges the answers,
// provisions, then looks at the disk. The test with mirrors brings its own client but keeps the
// same address, pin and root.
class RuntimeDownload : public ::testing::Test {
protected:
    // The client's body limits and hostile_answers share this value, 1,048,576 bytes, so answers
    // sized by it meet the limit actually in force.
    static constexpr std::uint64_t kCap = 1 << 20;

    // The platform is fixed because the guards below set only the LINUX variables, whatever system
    // runs the test.
    void provision() { ensure_java_runtime(root / "runtime/jdk21", true, client, Platform::linux_x64()); }
    void expect_nothing_installed(const std::string& what) {
        for (const char* name : {"jdk21", "jdk21.download", "jdk21.unpacking"}) {
            EXPECT_FALSE(fs::exists(root / "runtime" / name)) << what << ": " << name;
        }
    }

    testing::FakeFileHost host;
    testing::TempDir root;
    // Small limits: the archive's cap and stall limit are the client's.
    http::Client client{"test", {.stall = 500ms, .memory_body = kCap, .download_body = kCap}};
    std::string archive = testing::build_archive(testing::ArchiveFormat::TarGz, testing::fake_runtime_entries());
    EnvGuard url{"JDK21_URL_LINUX", host.url("/jdk.tar.gz")};
    EnvGuard pin{"JDK21_SHA256_LINUX", sha256_hex(archive)};
};

TEST_F(RuntimeDownload, HostileAnswersEndInAClearError) {
    for (const auto& answer : testing::hostile_answers(kCap)) {
        answer.serve(host.server(), "/jdk.tar.gz");
        // If the transfer completes, only the pinned hash can reject the bytes, so the checksum
        // message is expected in place of a transfer error.
        std::string cause = answer.transfer_ok ? "does not match its checksum" : answer.cause;
        testing::expect_error_with([&] { provision(); }, cause, answer.name);
        expect_nothing_installed(answer.name);
    }
    // A good archive must still install in the same root after all the failures.
    host.add("/jdk.tar.gz", archive);
    provision();
    EXPECT_TRUE(fs::exists(root / "runtime/jdk21/bin/java"));
}

TEST_F(RuntimeDownload, AStalledHostEndsAtTheStallLimit) {
    host.add("/jdk.tar.gz", archive);
    host.stall("/jdk.tar.gz", 1);
    testing::expect_error_with([&] { provision(); }, "no data from 127.0.0.1 for 500 ms",
                               "stalled runtime");
    expect_nothing_installed("stalled");
}

TEST_F(RuntimeDownload, TheArchiveComesFromTheNextHostWhenItsHostFails) {
    testing::FakeFileHost mirror;
    testing::FakeFileHost store;
    const std::string sha = sha256_hex(archive);
    // The store is addressed by content: a hash starting with ab12 lies under objects/ab/ under
    // its full name.
    const std::string object = "/s/objects/" + sha.substr(0, 2) + "/" + sha;
    http::Client with_mirrors{"test", {.stall = 500ms, .memory_body = kCap, .download_body = kCap}, {},
                              {{.base = mirror.url("/m"), .objects = false}, {.base = store.url("/s"), .objects = true}}};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* served_by;  // "mirror", "store", or nullptr: every host failed
    };
    // The cases run in order and build on each other: the host stopped in the first stays stopped,
    // and the mirror corrupted in the second still serves wrong bytes in the third.
    const std::vector<Case> cases = {
        {"own host refusing, mirror by path",
         [&] {
             host.server().stop();
             mirror.add("/m/jdk.tar.gz", archive);
         },
         "mirror"},
        {"mirror serving wrong bytes, store by hash",
         [&] {
             mirror.corrupt("/m/jdk.tar.gz", "not an archive");
             store.add(object, archive);
         },
         "store"},
        {"every host failing",
         [&] { store.fail(object, 1000, 503); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The runtime installed by the previous case would also pass the bin/java check.
        fs::remove_all(root / "runtime");
        auto run = [&] { ensure_java_runtime(root / "runtime/jdk21", true, with_mirrors, Platform::linux_x64()); };
        if (c.served_by) {
            run();
            EXPECT_TRUE(fs::exists(root / "runtime/jdk21/bin/java"));
        } else {
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                for (const auto& named : {host.url(""), mirror.url("/m"), store.url("/s")}) {
                    EXPECT_NE(e.message().find(named + " ("), std::string::npos) << named << " in " << e.message();
                }
            }
            expect_nothing_installed(c.name);
        }
    }
    // Each provisioning asks each host once, until one delivers.
    EXPECT_EQ(mirror.count("/m/jdk.tar.gz"), 3u);
    // The mirror serves the first case, so the store is reached only in the second and third.
    EXPECT_EQ(store.count(object), 2u);
}

}  // namespace
}  // namespace vellora::services::launcher_runtime
