// The vellora: scheme's registration for the current user
// (HKCU\Software\Classes\vellora): written at a start, kept pointing at the
// program that runs, removed by --unregister-links and left removed.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "app/play_links.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

const std::wstring kKey = L"Software\\Classes\\vellora";
const std::wstring kCommandKey = kKey + L"\\shell\\open\\command";

bool key_exists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// The value `name` (nullptr: the default one) of `key`; "<missing>" when absent.
std::wstring value_of(const std::wstring& key, const wchar_t* name) {
    wchar_t text[1024] = {};
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return text;
}

void set_default(const std::wstring& key, const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::wstring this_program() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

TEST(LinkScheme, OpensThisProgramUntilThePlayerRemovesIt) {
    if (key_exists(kKey)) GTEST_SKIP() << "this user has a vellora: registration of their own";
    HomeSandbox home;
    const std::wstring command = L"\"" + this_program() + L"\" \"%1\"";

    app::register_link_scheme();
    EXPECT_EQ(value_of(kKey, L"URL Protocol"), L"");
    EXPECT_EQ(value_of(kCommandKey, nullptr), command);

    // The program moved (a new zip elsewhere): the next start points the scheme at it.
    set_default(kCommandKey, L"\"C:\\old\\vellora-launcher.exe\" \"%1\"");
    app::register_link_scheme();
    EXPECT_EQ(value_of(kCommandKey, nullptr), command);

    app::unregister_link_scheme();
    EXPECT_FALSE(key_exists(kKey));
    app::register_link_scheme();
    EXPECT_FALSE(key_exists(kKey)) << "a later start keeps the player's removal";

    // Without the kept choice the scheme comes back.
    std::filesystem::remove(home.app_dir() / "link-scheme.json");
    app::register_link_scheme();
    EXPECT_EQ(value_of(kCommandKey, nullptr), command);

    app::unregister_link_scheme();
    EXPECT_FALSE(key_exists(kKey));
}

}  // namespace
}  // namespace vellora::testing
