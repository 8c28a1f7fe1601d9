// `vellora-pack keygen`, `sign` and `update-json` against the launcher's own
// updater: a key made by keygen and an answer made by update-json install a
// package; one changed byte is refused and nothing is replaced.
#include <gtest/gtest.h>

#include "core/version.hpp"
#include "pack/pack_driver.hpp"
#include "services/http/client.hpp"
#include "services/updater/updater.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

namespace fs = std::filesystem;
namespace updater = services::updater;

// Each test gets its own key pair, made by the real keygen, a signed-to-be package, and a target
// file holding other text than the package, so reading the target back tells whether an update
// replaced it.
class PackSigning : public ::testing::Test {
protected:
    PackSigning() {
        // A constructor cannot use ASSERT_*, which returns from the function, so a failed keygen
        // is only recorded here and the lines below still run.
        PackRun made = run_pack({"keygen", "--out", (keys / "update.key").string(), "--json"});
        EXPECT_EQ(made.exit_code, 0) << made.err;
        public_key = made.out_json()["publicKey"];
        package = std::string(300000, 'P') + "the new launcher";
        package_file = work.write("Vellora-0.2.0.AppImage", package);
        target = work.write("vellora-launcher", "the running launcher");
    }

    // Signs the package on disk and describes it as version 0.2.0. The address need not answer:
    // one test passes a made-up host and still expects exit code 0.
    PackRun update_json(const std::string& package_url) {
        return run_pack({"update-json", "--version", "0.2.0", "--notes", "Faster installs", "--url", package_url,
                         "--package", package_file.string(), "--key", (keys / "update.key").string(), "--platform",
                         "linux-x86_64", "--pub-date", "2026-01-15T12:00:00Z"});
    }

    // The launcher's updater, end to end: check, download, verify, replace.
    void install_update() {
        // The placeholders are filled to match the fields below: linux, x86_64 and 0.1.0 give
        // /launcher/updates/linux/x86_64/0.1.0, the path on which the test must have registered
        // its answer. The platform is fixed, so the path does not depend on the host.
        updater::UpdaterConfig config{.endpoint = server.url("/launcher/updates/{{target}}/{{arch}}/{{current_version}}"),
                                      .public_key = public_key,
                                      .current_version = "0.1.0",
                                      .platform = Platform::linux_x64(),
                                      .install_target = target};
        updater::Updater updater(client, config);
        auto update = updater.check();
        // ASSERT_TRUE leaves only this helper, not the test that called it; the caller's own
        // checks must catch an update that was never offered.
        ASSERT_TRUE(update.has_value());
        EXPECT_EQ(update->version, "0.2.0");
        EXPECT_EQ(update->notes, "Faster installs");
        updater.install(updater.download(*update, nullptr), *update);
    }

    TempDir keys;
    TempDir work;
    FakeServer server;
    services::http::Client client{kUserAgent};
    std::string public_key;
    std::string package;
    fs::path package_file;
    fs::path target;
};

// The changed package goes first and the good one second, with the same target, key and answer:
// only the served bytes differ, so the refusal can be put down to the changed byte.
TEST_F(PackSigning, UpdaterInstallsWhatWasSignedAndRefusesAChangedByte) {
    // A raw Ed25519 public key is 32 bytes long.
    ASSERT_EQ(updater::base64_decode(public_key).size(), 32u);
    EXPECT_EQ(fs::status(keys / "update.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    PackRun answer = update_json(server.url("/pkg"));
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    json parsed = answer.out_json();
    EXPECT_EQ(parsed["pub_date"], "2026-01-15T12:00:00Z");
    EXPECT_EQ(parsed["mandatory"], false);
    // `sign` gives the same signature the answer carries (Ed25519 is deterministic).
    PackRun signed_alone = run_pack({"sign", package_file.string(), "--key", (keys / "update.key").string()});
    ASSERT_EQ(signed_alone.exit_code, 0) << signed_alone.err;
    EXPECT_EQ(signed_alone.out, parsed["platforms"]["linux-x86_64"]["signature"].get<std::string>() + "\n");

    server.json("GET", "/launcher/updates/linux/x86_64/0.1.0", 200, answer.out);
    std::string changed = package;
    // 'P' (0x50) becomes 'Q' (0x51): the length stays 300,016 bytes, so a comparison of sizes
    // could not notice it.
    changed[1000] ^= 1;
    server.text("GET", "/pkg", 200, changed, "application/octet-stream");
    try {
        install_update();
        ADD_FAILURE() << "a changed byte was installed";
    } catch (const Error& e) {
        // The full text is compared so that another Error, such as a failed download, does not
        // pass for a refused signature.
        EXPECT_EQ(std::string(e.what()), "the launcher update signature is invalid");
    }
    EXPECT_EQ(read_file(target), "the running launcher");

    server.text("GET", "/pkg", 200, package, "application/octet-stream");
    install_update();
    EXPECT_EQ(read_file(target), package);
}

// Exit code 2 is for a command line that lacks an option or names an unknown platform; 1 is for an
// input that was refused, such as an unreadable file or a malformed version. The expected text is
// a part of the message on stderr.
TEST_F(PackSigning, RefusesWhatWouldBreakThePublishing) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string expected;
    };
    std::string key = (keys / "update.key").string();
    auto not_a_key = keys.write("not-a-key.pem", "hello");
    // Mode 0600, so that the refusal comes from the content and not from the check of the key
    // file's permissions.
    fs::permissions(not_a_key, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<Case> cases = {
        {{"keygen", "--out", key}, 1, "already exists"},
        {{"sign", package_file.string(), "--key", not_a_key.string()}, 1, "not a PEM private key"},
        {{"sign", (work / "missing").string(), "--key", key}, 1, "failed to read"},
        {{"sign", package_file.string()}, 2, "needs --key"},
        {{"update-json", "--version", "0.2", "--url", "https://cdn.example/p", "--package", package_file.string(), "--key", key},
         1, "not MAJOR.MINOR.PATCH"},
        {{"update-json", "--version", "0.2.0", "--url", "https://cdn.example/p", "--package", package_file.string(), "--key",
          key, "--pub-date", "yesterday"},
         1, "not an RFC 3339"},
        {{"update-json", "--version", "0.2.0", "--url", "https://cdn.example/p", "--package", package_file.string(), "--key",
          key, "--platform", "amiga-68k"},
         2, "unknown platform"},
        {{"update-json", "--version", "0.2.0", "--package", package_file.string(), "--key", key}, 2, "needs --url"},
    };
    for (const auto& c : cases) {
        PackRun run = run_pack(c.args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
    }
    // The refused keygen left the key as it was: it still signs for the same public key.
    PackRun answer = update_json("https://cdn.example/p");
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    std::string signature = answer.out_json()["platforms"]["linux-x86_64"]["signature"];
    EXPECT_TRUE(updater::verify_signature(package_file, signature, public_key));
}

// As ssh does: a private key that others may read signs nothing, whatever
// the command; the message names the file, its mode and the cure.
TEST_F(PackSigning, RefusesAKeyFileOthersCanRead) {
    fs::path key = keys / "update.key";
    // 0644 lets group and others read, 0640 the group alone, 0604 others alone; 0620 gives the
    // group write access only and is refused with the same text.
    for (unsigned mode : {0644u, 0640u, 0604u, 0620u}) {
        fs::permissions(key, static_cast<fs::perms>(mode));
        // {:04o} prints the mode in octal with its leading zero, so 0640 appears as "0640" and not
        // as 416.
        std::string expected = fmt::format("key file {} is readable by others (mode {:04o}); chmod 600 it", key.string(), mode);
        PackRun signed_alone = run_pack({"sign", package_file.string(), "--key", key.string()});
        EXPECT_EQ(signed_alone.exit_code, 1) << mode;
        EXPECT_NE(signed_alone.err.find(expected), std::string::npos) << signed_alone.err;
        EXPECT_EQ(signed_alone.out, "");
        PackRun answer = update_json("https://cdn.example/p");
        EXPECT_EQ(answer.exit_code, 1) << mode;
        EXPECT_NE(answer.err.find(expected), std::string::npos) << answer.err;
        EXPECT_EQ(answer.out, "");
    }
    // Owner read alone (0400) is enough: the rule concerns group and others, not the exact value
    // 0600.
    fs::permissions(key, fs::perms::owner_read);
    EXPECT_EQ(run_pack({"sign", package_file.string(), "--key", key.string()}).exit_code, 0);
}

// Every JSON the tool reads goes through the launcher's reader and its
// nesting limit: a document 100,000 levels deep is refused, not a crash.
TEST_F(PackSigning, DeeplyNestedDocumentsAreRefusedNotACrash) {
    // The brackets balance, so this is well-formed JSON and only its depth can be the reason for
    // the refusal.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto answer = work.write("deep-answer.json", R"({"version": "0.2.0", "platforms": )" + deep + "}");
    auto manifest = work.write("deep-manifest.json", R"({"payload": {"files": )" + deep + "}}");
    auto policy = work.write("deep-policy.json", R"({"blacklist": )" + deep + "}");
    TempDir folder;
    folder.write("a.txt", "a");
    std::vector<std::vector<std::string>> commands = {
        {"update-json", "--version", "0.2.0", "--url", "https://cdn.example/p", "--package", package_file.string(), "--key",
         (keys / "update.key").string(), "--platform", "linux-x86_64", "--add-to", answer.string()},
        {"check", manifest.string()},
        {"manifest", folder.path().string(), "--base-url", "https://cdn.example/a", "--policy", policy.string()},
    };
    for (const auto& args : commands) {
        PackRun run = run_pack(args);
        // run_pack gives exit code -1 when the process did not exit by itself, so a crash cannot
        // pass for the expected 1.
        EXPECT_EQ(run.exit_code, 1) << args[0] << " " << run.err;
        EXPECT_NE((run.err + run.out).find("JSON nested too deeply"), std::string::npos) << args[0] << " " << run.err << run.out;
    }
}

// Keys are often made in a shared folder. keygen used to write the key
// through "<out>.<pid>.<n>.tmp", and `exec` keeps the shell's pid: links
// planted under those names must not receive the key.
TEST(PackKeygen, NeverWritesTheKeyThroughAPlantedLink) {
#ifdef _WIN32
    GTEST_SKIP() << "the planted names are made by a POSIX shell";
#else
    TempDir dir;
    auto theirs = dir.write("theirs.txt", "their own text");
    // $1 is the folder and $2 the tool. With shell pid 4242 the links are new.key.4242.0.tmp to
    // new.key.4242.3.tmp, all pointing at theirs.txt; exec then runs the tool under that pid. Exit
    // code 9 marks a link that could not be made.
    const std::string script =
        "for n in 0 1 2 3; do ln -s \"$1/theirs.txt\" \"$1/new.key.$$.$n.tmp\" || exit 9; done; "
        "exec \"$2\" keygen --out \"$1/new.key\"";
    // After -c and the script the next argument becomes $0, so "sh" fills that place and the
    // folder lands in $1.
    auto run = platform::run_captured("/bin/sh", {"-c", script, "sh", dir.path().string(), VELLORA_PACK_PATH}, 60000);
    ASSERT_TRUE(run && run->status.exited);
    EXPECT_EQ(run->status.code, 0) << run->err;
    EXPECT_EQ(read_file(theirs), "their own text");
    // symlink_status does not follow links: new.key itself must be a file, not a link to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "new.key")));
    EXPECT_EQ(fs::status(dir / "new.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_file(dir / "new.key").find("PRIVATE KEY"), std::string::npos);
#endif
}

}  // namespace
}  // namespace vellora::testing
