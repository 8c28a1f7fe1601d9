#pragma once
// In-process fixture: a sandboxed home, the fake network, the application
// state built against it, and the commands run through the real table.
#include <gtest/gtest.h>

#include <memory>

#include "commands/table.hpp"
#include "lib/startup.hpp"
#include "state/app_state.hpp"
#include "support/fake_keyring.hpp"
#include "support/fake_network.hpp"
#include "support/recording_shell.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {

class AccountFixture : public ::testing::Test {
protected:
    commands::Answer run(const std::string& name, const json& args = json::object()) {
        const auto* entry = commands::find_command(name);
        if (!entry) throw std::runtime_error("no command " + name);
        return commands::run_command(*entry, *app, "main", args);
    }

    std::string log_text() const {
        auto path = home.app_dir() / "launcher.log";
        return std::filesystem::exists(path) ? read_file(path) : "";
    }
    bool file_exists(const char* name) const { return std::filesystem::exists(home.app_dir() / name); }

    HomeSandbox home;
    FakeNetwork net;
    NetworkEnv net_env{net.env()};
    EnvGuard no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    // No desktop keyring unless a test says otherwise: secrets go to the key file.
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>(FakeKeyring::Mode::Refuses);
    KeyringGuard keyring_guard{keyring};
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::unique_ptr<state::AppState> app = lib::make_state(models::LauncherSettings::defaults(), shell);
};

}  // namespace vellora::testing
