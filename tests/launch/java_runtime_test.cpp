// Java choice and runtime provisioning from archives served on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "archive_builder.hpp"
#include "core/sha256.hpp"
#include "core/strings.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "services/http/client.hpp"
#include "services/launcher_runtime/archive.hpp"
#include "services/diagnostics/local_checks.hpp"
#include "services/launcher_runtime/java.hpp"
#include "services/launcher_runtime/java_version_cache.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;
using vellora::testing::ArchiveEntry;
using vellora::testing::ArchiveFormat;
using vellora::testing::build_archive;
using vellora::testing::EnvGuard;
using vellora::testing::fake_runtime_entries;
using vellora::testing::FakeServer;
using vellora::testing::TempDir;

// Checks which Java a launch ends up with, from the choice by game version and setting, through
// asking a binary for its version, to a runtime that is downloaded and unpacked. The choices are
// tables of inputs and expected results. The probe tests use shell scripts in place of java, so
// they are built only outside Windows. The provisioning tests share a fixture: an archive is built
// in memory, put on the local server and named in an environment variable, which must still be set
// while resolve() runs. Each then looks at the folder under root/runtime, for what must be there
// or what must not be left.
TEST(JavaChoice, VersionThresholdSelectsTheRuntime) {
    struct Case {
        const char* name;
        bool modern;
    };
    // The boundary lies between 1.16.5 and 1.16.6. A name that does not begin with two numbers,
    // such as an empty one, "1" or a snapshot, counts as modern. Numbers too large for 32 bits
    // differ by place: 1.99999999999.0 is modern, while 1.16.99999999999 is not, although it is
    // above 1.16.6.
    const Case cases[] = {
        {"1.16.5", false}, {"1.16.6", true},  {"1.17", true},          {"1.16", false},
        {"1", true},       {"", true},        {"1.20.1-forge-47.2.0", true}, {"1.12.2-forge-14.23", false},
        {"24w14a", true},  {"fabric-loader-0.15.7-1.20.1", true},   {"0.30", false},
        {"2.0", true},     {"1.99999999999.0", true},                {"1.16.99999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_modern_minecraft(c.name), c.modern) << c.name;
}

TEST(JavaChoice, SettingFollowsTheConsoleAndThePlatform) {
    struct Case {
        std::string setting;
        bool console;
        Platform platform;
        std::string expected;
    };
    const auto win = Platform::windows_x64();
    const auto lin = Platform::linux_x64();
    // On Windows without the console, a last part of java or java.exe in either letter case
    // becomes javaw.exe, and the folder keeps its own separators. With the console the path stays
    // as set. A blank setting becomes a bare program name, and on Linux nothing turns into
    // javaw.exe.
    const std::vector<Case> cases = {
        {"C:\\Java\\bin\\java.exe", false, win, "C:\\Java\\bin\\javaw.exe"},
        {"C:\\Java\\bin\\java.exe", true, win, "C:\\Java\\bin\\java.exe"},
        {"JAVA.EXE", false, win, "javaw.exe"},
        {"  ", false, win, "javaw.exe"},
        {"  ", true, win, "java"},
        {"D:/jdk/bin/Java", false, win, "D:/jdk/bin/javaw.exe"},
        {"C:\\Java\\bin\\javaw.exe", false, win, "C:\\Java\\bin\\javaw.exe"},
        {"/opt/jdk/bin/java", false, lin, "/opt/jdk/bin/java"},
        {"", false, lin, "java"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_java_binary(c.setting, c.console, c.platform), c.expected) << c.setting << " " << c.console;
    }
}

TEST(JavaChoice, ExternalJavaNeedsExactlyOne) {
    TempDir root;
    services::http::Client client("test");
    // The text must be exactly "1": even " 1", with a space before it, is refused.
    for (const char* value : {"true", " 1", "yes"}) {
        EnvGuard allow("ALLOW_EXTERNAL_JAVA", value);
        EXPECT_FALSE(external_java_allowed()) << value;
    }
    EnvGuard allow("ALLOW_EXTERNAL_JAVA", "1");
    // The root is an empty folder, so this answer can come only from the setting, which is handed
    // back unchanged.
    EXPECT_EQ(resolve_java_binary_for_version(root.path(), "1.20.1", "/opt/jdk/bin/java", false, client,
                                              Platform::linux_x64()),
              "/opt/jdk/bin/java");
}

TEST(JavaChoice, VersionProbeReadsTheMajorNumber) {
    struct Case {
        const char* output;
        std::optional<std::string> expected;
    };
    // The answer is the digits before the first dot, so Java 8, which calls itself 1.8.0_392,
    // gives "1" and not "8". The number needs neither quotes nor the word version before it.
    const Case cases[] = {
        {"openjdk version \"21.0.10\" 2026-01-20\nOpenJDK Runtime Environment", "21"},
        {"java version \"1.8.0_392\"\nJava(TM) SE Runtime", "1"},
        {"something 17 else", "17"},
        {"no version here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_java_version_output(c.output), c.expected) << c.output;
    // A binary that cannot be started gives no version, not an exception.
    EXPECT_EQ(detect_java_version("/nonexistent/bin/java", 2000), std::nullopt);
}

#ifndef _WIN32
// A launch asks a Java its version once per binary: the answer is kept by
// the binary's real path and identity, and a binary that changed, or an
// answer file that cannot be read, means a new probe.
TEST(JavaProbe, RemembersTheAnswerByTheBinarysIdentity) {
    // The answers file lives in this home's app folder, so the first launch has nothing to
    // remember and must probe.
    vellora::testing::HomeSandbox home;
    TempDir tools;
    const fs::path runs = tools.path() / "runs";
    // Writes to the same path each time, so a second call replaces the binary rather than adding
    // another.
    auto java_printing = [&](const std::string& banner) {
        return tools.write("jdk/bin/java", "#!/bin/sh\necho run >> '" + runs.string() + "'\n" + banner + "\n");
    };
    auto probes = [&] {
        // Before the first run the file does not exist; the stream then yields nothing and the
        // count is 0.
        std::ifstream in(runs);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    };
    // The banner goes to standard error, where a real java prints its version.
    fs::path java = java_printing("echo 'openjdk version \"21.0.1\" 2023-10-17' >&2");
    // Without the execute permission the script could not start, and the probe would find no
    // version.
    fs::permissions(java, fs::perms::owner_all);
    // The link is on the folder, so current/java is another path to the very same file.
    fs::create_directory_symlink(java.parent_path(), tools.path() / "current");
    const std::string linked = (tools.path() / "current/java").string();

    struct Step {
        const char* name;
        std::function<void()> before;
        std::string java;
        std::optional<std::string> major;
        // The total since the start of the test, not the runs of this step alone.
        int probes;
    };
    // The steps build on each other and must keep their order. The total stays at 1 while the
    // answer is remembered, through the link too, and goes to 2 for the new binary and to 3 for
    // the damaged file. An answer without a version is not kept, so the last two steps probe each
    // time, giving 4 and then 5.
    const Step steps[] = {
        {"first launch", [] {}, java.string(), "21", 1},
        {"second launch", [] {}, java.string(), "21", 1},
        {"the same binary through a link", [] {}, linked, "21", 1},
        {"the binary replaced",
         [&] {
             // The new script is exactly as long as the old one, so the file's size alone would
             // not show that it changed.
             java_printing("echo 'openjdk version \"17.0.9\" 2023-10-17' >&2");
             fs::permissions(java, fs::perms::owner_all);
         },
         java.string(), "17", 2},
        {"after the new answer", [] {}, java.string(), "17", 2},
        {"the answers file damaged", [&] { std::ofstream(home.app_dir() / kJavaVersionsFile) << "{not json"; },
         java.string(), "17", 3},
        {"after it was written again", [] {}, java.string(), "17", 3},
        {"a Java that names no version",
         [&] {
             java_printing("echo 'no version here' >&2");
             fs::permissions(java, fs::perms::owner_all);
         },
         java.string(), std::nullopt, 4},
        {"is asked again", [] {}, java.string(), std::nullopt, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        // The lookup must come before the count below, since it is what may run the script.
        EXPECT_EQ(remembered_java_version(step.java, 5000), step.major);
        EXPECT_EQ(probes(), step.probes);
    }
}

#endif

#ifndef _WIN32
// A Java that does not start says why: the probe keeps the system's reason,
// and the doctor's row adds it after its own words.
TEST(JavaProbe, SaysWhyAJavaDoesNotStart) {
    TempDir games;
    // The true asks for the modern runtime's folder, which must agree with the 1.20.1 of the
    // assembly below.
    const fs::path runtime = java_runtime_folder(games.path(), true);
    const fs::path not_executable = games.write("plain/java", "#!/bin/sh\necho not a java\n");
    // This replaces the permissions as a whole, so no execute bit is left for the group or others
    // either.
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* name;
        std::string java;
        std::string reason;
    };
    // The expected reasons come from strerror and not from fixed text, because the wording belongs
    // to the system.
    const Case cases[] = {
        {"no such file", (games.path() / "missing/bin/java").string(), std::strerror(ENOENT)},
        {"not executable", not_executable.string(), std::strerror(EACCES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // The result is empty when the program cannot start, and the reason comes back only
        // through the last argument.
        EXPECT_EQ(platform::run_captured(c.java, {"-version"}, 5000, {}, &why), std::nullopt);
        EXPECT_EQ(why, c.reason);
        // The same failure one level up: the probe must pass the system's words on unchanged.
        JavaProbe probe = probe_java_version(c.java, 5000);
        EXPECT_EQ(probe.major, std::nullopt);
        EXPECT_EQ(probe.not_started, c.reason);
    }

    // The doctor's row for an installed assembly whose runtime's java is such a file.
    const fs::path java = java_runtime_executable(runtime, true, false, Platform::host());
    fs::create_directories(java.parent_path());
    // The copy takes the permissions along with the contents, so the runtime's java exists but
    // cannot be executed.
    fs::copy_file(not_executable, java);
    services::diagnostics::InstalledAssembly assembly{.name = "Main", .version = "1.20.1"};
    auto checks = services::diagnostics::java_checks(games.path(), {assembly}, models::LauncherSettings{}, Platform::host());
    // Stops the test here if the count is wrong, because the lines below read checks[0].
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].verdict, services::diagnostics::Verdict::Failed);
    EXPECT_EQ(checks[0].summary, "Minecraft 1.20.1: " + platform::path_text(java) + " does not run: " + std::strerror(EACCES));

    // A program that starts leaves the reason empty.
    std::string why;
    // An exit code of 3 still gives a result: the reason is about starting, not about success.
    EXPECT_TRUE(platform::run_captured("/bin/sh", {"-c", "exit 3"}, 5000, {}, &why));
    EXPECT_EQ(why, "");
}
#endif

TEST(StripFirstComponent, DropsTheTopFolder) {
    struct Case {
        const char* in;
        std::optional<fs::path> out;
    };
    // Doubled slashes and inner dots vanish, but a leading "." counts as the first component, so
    // "./jdk/bin" loses only the dot. When nothing follows the first component, as in "jdk/",
    // there is no path to unpack to.
    const Case cases[] = {
        {"jdk/bin/java", fs::path("bin/java")}, {"jdk//bin/./java", fs::path("bin/java")},
        {"./jdk/bin", fs::path("jdk/bin")},     {"jdk", std::nullopt},
        {"jdk/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_first_component(c.in), c.out) << c.in;
}

// A runtime served over HTTP and the launcher's view of it.
class RuntimeProvisioning : public ::testing::Test {
protected:
    // The handler keeps its own copy of the bytes, because it answers after this call has
    // returned. Serving the same path again must replace the earlier answer: the interrupted
    // unpack and the refused archives rely on that.
    void serve(const std::string& path, const std::string& bytes) {
        // Closing each connection lets the server stop at once at the end.
        server.on("GET", path, [bytes](const httplib::Request&, httplib::Response& res) {
            res.set_header("Connection", "close");
            res.set_content(bytes, "application/octet-stream");
        });
    }
    // The Java setting is always plain "java", so an answer inside root/runtime shows that the
    // provisioned runtime was taken and not the setting.
    std::string resolve(const std::string& version, const Platform& platform, bool console = false) {
        return resolve_java_binary_for_version(root.path(), version, "java", console, client, platform);
    }

    FakeServer server;
    // New for each test but shared by the cases of one loop, so a case can meet what an earlier
    // one left.
    TempDir root;
    services::http::Client client{"test"};
    // Unsets the variable for the whole test. A value of 1 in the environment of whoever runs the
    // tests would let the "java" setting win, and nothing would be downloaded.
    EnvGuard no_external{"ALLOW_EXTERNAL_JAVA", std::nullopt};
};

TEST_F(RuntimeProvisioning, UnpacksZipAndTarGzWithoutTheTopFolder) {
    struct Case {
        ArchiveFormat format;
        const char* url_path;
        // The variable that holds the address; it must match the version's runtime and the
        // platform.
        const char* key;
        Platform platform;
        const char* version;
        fs::path executable;
    };
    // The platform comes from the case and not from the host, so javaw.exe is checked on Linux
    // too. The last case must stay a jdk8 for Linux from a tar.gz: its runtime is the one still on
    // disk when the check after the loop starts it.
    const Case cases[] = {
        {ArchiveFormat::TarGz, "/jdk21.tar.gz", "JDK21_URL_LINUX", Platform::linux_x64(), "1.20.1",
         "runtime/jdk21/bin/java"},
        {ArchiveFormat::Zip, "/jdk21.zip", "JDK21_URL_LINUX", Platform::linux_x64(), "1.21", "runtime/jdk21/bin/java"},
        {ArchiveFormat::Zip, "/jdk8.zip", "JDK8_URL_WINDOWS", Platform::windows_x64(), "1.12.2",
         "runtime/jdk8/bin/javaw.exe"},
        {ArchiveFormat::TarGz, "/jdk8.tgz", "JDK8_URL_LINUX", Platform::linux_x64(), "1.7.10", "runtime/jdk8/bin/java"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url_path);
        // Two cases install into runtime/jdk21 and two into runtime/jdk8. Without this the second
        // of each pair would find a runtime in place and never fetch its own archive.
        fs::remove_all(root.path() / "runtime");
        serve(c.url_path, build_archive(c.format, fake_runtime_entries()));
        EnvGuard url(c.key, server.url(c.url_path));

        const std::string java = resolve(c.version, c.platform);
        EXPECT_EQ(fs::path(java), root.path() / c.executable);
        // Two steps up from the executable: runtime/jdk21/bin/java gives runtime/jdk21.
        const fs::path folder = root.path() / c.executable.parent_path().parent_path();
        EXPECT_EQ(vellora::testing::read_file(folder / "lib/modules").size(), 4096u);
        // Where the unpack makes no links the entry is left out, so this expects no link there and
        // the contents are not read.
        EXPECT_EQ(fs::is_symlink(folder / "legal/java.base/LICENSE"), kUnpackMakesLinks);
        if (kUnpackMakesLinks) {
            EXPECT_EQ(vellora::testing::read_file(folder / "legal/java.base/LICENSE"), "license");
        }
        // Nothing of the download or the unpack is left beside the runtime.
        EXPECT_FALSE(fs::exists(fs::path(folder).replace_extension("download")));
        EXPECT_FALSE(fs::exists(folder.string() + ".unpacking"));
    }
    // The unpacked launcher runs: on POSIX the permissions came with it.
    EXPECT_EQ(detect_java_version((root.path() / "runtime/jdk8" / vellora::testing::kFakeRuntimeJava).string(), 5000),
              "21");
}

TEST_F(RuntimeProvisioning, InstalledRuntimeIsNotFetchedAgain) {
    serve("/jdk.tar.gz", build_archive(ArchiveFormat::TarGz, fake_runtime_entries()));
    EnvGuard url("JDK21_URL_LINUX", server.url("/jdk.tar.gz"));
    resolve("1.20.1", Platform::linux_x64());
    // The second call must be answered from the disk. The server counts the requests, so even a
    // download whose result is thrown away would show.
    resolve("1.20.1", Platform::linux_x64());
    EXPECT_EQ(server.count("/jdk.tar.gz"), 1u);
}

TEST_F(RuntimeProvisioning, HostileEntriesAreRefusedAndNothingIsInstalled) {
    using Kind = ArchiveEntry::Kind;
    struct Case {
        const char* what;
        ArchiveFormat format;
        // The second member is a file's contents, but a link's target.
        ArchiveEntry hostile;
    };
    const std::vector<Case> cases = {
        {"climbing name", ArchiveFormat::TarGz, {"jdk/../../evil.txt", "x", Kind::File}},
        {"climbing zip name", ArchiveFormat::Zip, {"jdk/bin/../../../evil.txt", "x", Kind::File}},
        {"absolute name", ArchiveFormat::TarGz, {"/tmp/evil.txt", "x", Kind::File}},
        {"link pointing outside", ArchiveFormat::TarGz, {"jdk/lib/escape", "../../..", Kind::Symlink}},
        {"absolute link", ArchiveFormat::TarGz, {"jdk/lib/etc", "/etc", Kind::Symlink}},
        {"hard link outside", ArchiveFormat::TarGz, {"jdk/lib/passwd", "../../etc/passwd", Kind::Hardlink}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto entries = fake_runtime_entries("jdk");
        entries.insert(entries.begin() + 3, c.hostile);  // after bin/java: the unpack is well under way
        // The archive type is told from the end of the address, so the name must match the format
        // that was built.
        const char* path = c.format == ArchiveFormat::Zip ? "/hostile.zip" : "/hostile.tar.gz";
        serve(path, build_archive(c.format, entries));
        EnvGuard url("JDK21_URL_LINUX", server.url(path));

        try {
            resolve("1.20.1", Platform::linux_x64());
            ADD_FAILURE() << "hostile archive accepted";
        } catch (const Error& e) {
            // The start of the message is checked because other failures, such as a download that
            // went wrong, throw the same Error type.
            EXPECT_TRUE(e.message().starts_with("refusing archive entry")) << e.chain_text();
        }
        EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21")) << "a refused runtime must not look installed";
        // Entries before the refused one were already written, so the working folder must be
        // removed as a whole.
        EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21.unpacking"));
        // Without its top folder, jdk/../../evil.txt climbs from runtime/jdk21.unpacking past
        // runtime into root. The folder above root is checked as well, in case a name climbs one
        // level further.
        EXPECT_FALSE(fs::exists(root.path() / "evil.txt"));
        EXPECT_FALSE(fs::exists(root.path().parent_path() / "evil.txt"));
    }
}

TEST_F(RuntimeProvisioning, WritingThroughAnUnpackedLinkIsRefused) {
    using Kind = ArchiveEntry::Kind;
    auto entries = fake_runtime_entries("jdk");
    // A link that stays inside, then a file written through it: a later
    // link could otherwise redirect what follows anywhere.
    entries.push_back({"jdk/lib2", "lib", Kind::Symlink});
    // The order matters: the link must come first, or lib2 would be an ordinary folder and this an
    // ordinary file in it.
    entries.push_back({"jdk/lib2/through.txt", "x", Kind::File});
    serve("/through.tar.gz", build_archive(ArchiveFormat::TarGz, entries));
    EnvGuard url("JDK21_URL_LINUX", server.url("/through.tar.gz"));
    if (kUnpackMakesLinks) {
        // The link alone stays inside the runtime and is no reason to refuse; it is the write
        // through it that must throw.
        EXPECT_THROW(resolve("1.20.1", Platform::linux_x64()), Error);
        EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21"));
    } else {
        // The link was left out, so the file lands in a folder of that name.
        resolve("1.20.1", Platform::linux_x64());
        EXPECT_FALSE(fs::is_symlink(root.path() / "runtime/jdk21/lib2"));
    }
}

TEST_F(RuntimeProvisioning, InterruptedUnpackIsNotTakenAsInstalled) {
    // bin/java comes first; the archive breaks off in the large file after it.
    auto entries = fake_runtime_entries("jdk");
    entries.push_back({"jdk/lib/big", std::string(512 * 1024, 'b'), ArchiveEntry::Kind::File});
    std::string bytes = build_archive(ArchiveFormat::TarGz, entries);
    // The server sends the half as a complete answer with a matching length, so the download
    // itself succeeds and only the unpack can notice the loss.
    serve("/jdk.tar.gz", bytes.substr(0, bytes.size() / 2));
    EnvGuard url("JDK21_URL_LINUX", server.url("/jdk.tar.gz"));

    EXPECT_THROW(resolve("1.20.1", Platform::linux_x64()), Error);
    EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21/bin/java"));
    EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21.unpacking"));

    // The next launch starts over and succeeds.
    serve("/jdk.tar.gz", bytes);
    // The path now serves the whole archive, and nothing left by the failed try may be taken for a
    // runtime or stand in the way.
    EXPECT_EQ(fs::path(resolve("1.20.1", Platform::linux_x64())), root.path() / "runtime/jdk21/bin/java");
    // The full size shows that the large file was written anew, not kept from the broken try.
    EXPECT_EQ(vellora::testing::read_file(root.path() / "runtime/jdk21/lib/big").size(), 512u * 1024u);
}

TEST_F(RuntimeProvisioning, ChecksumIsVerifiedBeforeUnpacking) {
    const std::string bytes = build_archive(ArchiveFormat::TarGz, fake_runtime_entries());
    serve("/jdk.tar.gz", bytes);
    EnvGuard url("JDK21_URL_LINUX", server.url("/jdk.tar.gz"));
    {
        EnvGuard sha("JDK21_SHA256_LINUX", std::string(64, '0'));
        try {
            resolve("1.20.1", Platform::linux_x64());
            ADD_FAILURE() << "mismatching archive accepted";
        } catch (const Error& e) {
            // The message must name the checksum of the bytes that arrived, so that it can be
            // compared with the expected one.
            EXPECT_NE(e.message().find(sha256_hex(bytes)), std::string::npos) << e.message();
        }
        EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21"));
        // The refused archive must go too, not only the runtime.
        EXPECT_FALSE(fs::exists(root.path() / "runtime/jdk21.download"));
    }
    // Upper-case digits must match as well: the comparison does not depend on letter case.
    EnvGuard sha("JDK21_SHA256_LINUX", to_upper_ascii(sha256_hex(bytes)));
    EXPECT_EQ(fs::path(resolve("1.20.1", Platform::linux_x64())), root.path() / "runtime/jdk21/bin/java");
}

TEST_F(RuntimeProvisioning, DownloadFailuresNameTheAddress) {
    struct Case {
        const char* what;
        std::string key;
        // With nullopt the variable is unset while the case runs.
        std::optional<std::string> url;
        std::string message;
    };
    server.text("GET", "/missing.zip", 404, "no");
    // The type is judged by the end of the whole address, so a query after .zip hides it. Nothing
    // is served at that path, yet the error is about the type and not a 404: the type is checked
    // before the download. A missing JDK8 address is reported by the variable's name.
    const std::vector<Case> cases = {
        {"404", "JDK21_URL_LINUX", server.url("/missing.zip"),
         "failed to download " + server.url("/missing.zip") + " status=404 Not Found"},
        {"query after .zip", "JDK21_URL_LINUX", server.url("/jdk.zip?download=1"),
         "unsupported java archive type: " + server.url("/jdk.zip?download=1")},
        {"no old runtime", "JDK8_URL_LINUX", std::nullopt, "JDK8_URL_LINUX is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnvGuard url(c.key, c.url);
        // The version decides which variable is read, so it must fit the key: 1.12.2 needs the old
        // runtime and 1.20.1 the modern one.
        const char* version = c.key.starts_with("JDK8") ? "1.12.2" : "1.20.1";
        try {
            resolve(version, Platform::linux_x64());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST_F(RuntimeProvisioning, ZipEntriesOfEveryCompressionMethod) {
    using vellora::testing::ZipMethod;
    // Long enough that a decompressor has more than 20000 bytes to give back. The entries below
    // add their method's name, so that a mix-up between them would show.
    const std::string text = "#!/bin/sh\n" + std::string(20000, '#') + "\n";
    const std::vector<vellora::testing::ZipMethodEntry> entries = {
        {"jdk/bin/java", text, ZipMethod::Deflate},
        {"jdk/lib/stored", "stored bytes", ZipMethod::Store},
        {"jdk/lib/bzip2", text + "bzip2", ZipMethod::Bzip2},
        {"jdk/lib/xz", text + "xz", ZipMethod::Xz},
        {"jdk/lib/zstd", text + "zstd", ZipMethod::Zstd},
    };
    serve("/methods.zip", vellora::testing::build_zip_with_methods(entries));
    EnvGuard url("JDK21_URL_LINUX", server.url("/methods.zip"));
    resolve("1.20.1", Platform::linux_x64());
    const fs::path folder = root.path() / "runtime/jdk21";
    EXPECT_EQ(vellora::testing::read_file(folder / "bin/java"), text);
    EXPECT_EQ(vellora::testing::read_file(folder / "lib/stored"), "stored bytes");
    // Each name serves twice, as the file's name under lib and as the ending of its contents.
    for (const char* method : {"bzip2", "xz", "zstd"}) {
        EXPECT_EQ(vellora::testing::read_file(folder / "lib" / method), text + method) << method;
    }
}
