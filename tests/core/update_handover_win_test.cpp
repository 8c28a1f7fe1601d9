// The self-update's hand-over on Windows, through the command the UI calls:
// the signed .msi the update server offers is downloaded, checked and given
// to msiexec in passive mode, and the launcher closes its window so that the
// installer can replace its files. msiexec is a stand-in found first on PATH
// (tests/support/fake_java_win.c) that records the command line Windows gave
// it; the package lands in a temporary folder with a space and Cyrillic
// letters in its name.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/table.hpp"
#include "lib/startup.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_command_line.hpp"
#include "support/fake_java.hpp"
#include "support/fake_server.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"
#include "support/signing_key.hpp"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using Record = testing::FakeJavaRecord;

// What the placeholders in `url` must expand to for the Windows x64 platform and project version
// 0.1.0. offer() answers under this exact path, so a new project version needs a change here too.
constexpr const char* kUpdatePath = "/launcher/updates/windows/x86_64/0.1.0";

std::string text(const fs::path& path) { return platform::path_text(path); }

class UpdateHandover : public ::testing::Test {
protected:
    UpdateHandover() {
        fs::create_directories(installer_dir);
        fs::create_directories(temp);
        fs::copy_file(platform::utf8_path(VELLORA_FAKE_JAVA_PATH), installer_dir / "msiexec.exe");
    }

    // Runs the command as window "main", the window whose closing the first test expects. The
    // dereference relies on the name being in the command table.
    commands::Answer install() {
        return commands::run_command(*commands::find_command("download_and_install_launcher_update"), state, "main",
                                     json::object());
    }

    // Registers both steps of an update: the answer naming version 0.2.0, then the package. The
    // address ends in "?build=7", so its tail is no usable file extension, yet the handed file
    // must end in .msi. The signature is passed on unchecked, which lets a test offer a wrong one.
    void offer(const std::string& package, const std::string& signature) {
        json answer = {{"version", "0.2.0"},
                       {"platforms",
                        {{"windows-x86_64", {{"url", server.url("/setup.msi?build=7")}, {"signature", signature}}}}}};
        server.json("GET", kUpdatePath, 200, answer.dump());
        server.text("GET", "/setup.msi", 200, package, "application/octet-stream");
    }

    // The stand-in runs on its own: its record is read once it is whole.
    Record installer_record(std::size_t arguments) const {
        for (int i = 0; i < 1200; ++i) {
            if (fs::exists(record)) {
                Record r = testing::read_fake_java_record(record);
                if (r.argv.size() >= arguments + 1) return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // ADD_FAILURE does not end the test. The empty record then fails the caller's size
        // assertion before anything indexes argv.
        ADD_FAILURE() << "the installer was not started";
        return {};
    }

    std::vector<fs::path> temporary_files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(temp)) files.push_back(entry.path());
        return files;
    }

    // Declaration order matters: the guards below read `dir`, `server` and `key`, and
    // `owned_state` comes after the guards so that it is built under their environment and
    // destroyed before them.
    testing::HomeSandbox home;
    EnvGuard no_discord{"DISCORD_CLIENT_ID", std::nullopt};
    testing::TempDir dir;
    fs::path installer_dir = dir.path() / "Windows Installer";
    fs::path temp = dir.path() / "Temp Иван";
    fs::path record = dir.path() / "record.txt";
    testing::FakeServer server;
    testing::SigningKey key;
    EnvGuard url{"LAUNCHER_UPDATE_URL", server.url("/launcher/updates/{{target}}/{{arch}}/{{current_version}}")};
    EnvGuard pubkey{"LAUNCHER_UPDATE_PUBKEY", key.public_key_base64()};
    EnvGuard record_env{"VELLORA_FAKE_JAVA_RECORD", text(record)};
    EnvGuard path{"PATH", text(installer_dir) + ";C:\\windows\\system32"};
    // Windows looks at TMP before TEMP when it picks the temporary folder, so both are set.
    EnvGuard tmp{"TMP", text(temp)};
    EnvGuard temp_env{"TEMP", text(temp)};
    std::shared_ptr<testing::RecordingShell> shell = std::make_shared<testing::RecordingShell>();
    std::unique_ptr<state::AppState> owned_state =
        lib::make_state(models::LauncherSettings::defaults(), shell, Platform::windows_x64());
    state::AppState& state = *owned_state;
};

TEST_F(UpdateHandover, SignedMsiGoesToMsiexecInPassiveModeAndTheLauncherCloses) {
    std::string package(300000, 'm');
    offer(package, key.sign(package));

    auto a = install();
    ASSERT_TRUE(a.ok) << a.error;
    Record r = installer_record(4);
    ASSERT_EQ(r.argv.size(), 5u) << r.line;
    EXPECT_EQ(r.argv[0], "msiexec") << "found on PATH (the stand-in wrote the record)";
    const fs::path handed = platform::utf8_path(r.argv[2]);
    // The path is copied from the record itself, so this comparison checks only the switches and
    // their order; the path is checked through its extension, folder and content below.
    const std::vector<std::string> expected = {"/i", r.argv[2], "/passive", "/norestart"};
    EXPECT_EQ(std::vector<std::string>(r.argv.begin() + 1, r.argv.end()), expected);
    // Quotes the arguments again and compares with the raw line: left unquoted, the space in "Temp
    // Иван" would split the path in two.
    EXPECT_EQ(r.line, platform::windows_command_line(r.argv[0], expected)) << "the package's path is one argument";
    EXPECT_EQ(handed.extension(), ".msi");
    // Compares the folders themselves, not their spelling, so another way of writing the same path
    // passes.
    EXPECT_TRUE(fs::equivalent(handed.parent_path(), temp)) << r.argv[2];
    EXPECT_EQ(testing::read_file(handed), package) << "the installer's file is left for it";
    EXPECT_EQ(temporary_files(), std::vector<fs::path>{handed});

    const auto ops = shell->window_ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), std::make_pair(std::string("main"), shell::WindowOp::Close));
}

TEST_F(UpdateHandover, NoInstallerIsStartedWhenTheUpdateCannotBeInstalled) {
    std::string package = "setup";
    testing::SigningKey stranger;
    struct Case {
        std::string name;
        std::string signature;
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {
        {"signed by another key", stranger.sign(package), text(installer_dir),
         "the launcher update signature is invalid"},
        {"no msiexec", key.sign(package), text(dir.path() / "nothing here"), "failed to install the launcher update"},
    };
    // The cases share one fixture: a record, package or window operation left by one would fail
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer(package, c.signature);
        EnvGuard no_installer{"PATH", c.path};
        auto a = install();
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.error.starts_with(c.error)) << a.error;
        EXPECT_FALSE(fs::exists(record));
        EXPECT_TRUE(temporary_files().empty()) << "the downloaded package is removed";
        EXPECT_TRUE(shell->window_ops().empty()) << "the launcher stays open";
    }
}

}  // namespace
}  // namespace vellora
