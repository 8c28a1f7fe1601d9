// Windows: the current user's vellora: scheme, under
// HKCU\Software\Classes\vellora, opens this program with the link as its
// one argument ("<program>" "%1"). A player who removed it
// (--unregister-links) keeps it removed: the choice is kept in the
// application directory.
#include <windows.h>

#include <string>

#include "app/play_links.hpp"
#include "core/error.hpp"
#include "core/version.hpp"
#include "models/play_link.hpp"
#include "platform/windows_text.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::app {
namespace {

constexpr const char* kChoiceFile = "link-scheme.json";

std::wstring scheme_key() { return L"Software\\Classes\\" + platform::widen(models::kLinkScheme); }

std::wstring program_path() {
    // The path may be longer than MAX_PATH. A buffer that is too small comes back full with n
    // equal to its size, so only n < size proves a whole path; otherwise it doubles, 260 to 520 to
    // 1040, and the call is repeated.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) fail("cannot find the program's file: {}", platform::windows_error_message(GetLastError()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The default value of `key` ("" when missing).
std::wstring read_default(const std::wstring& key) {
    DWORD size = 0;
    // The first call only asks for the size, in bytes and with the terminator; the second fills a
    // buffer of that size.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return L"";
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS) {
        return L"";
    }
    // The reported size counts the terminating zero, which must go or the comparison in
    // register_link_scheme would never match.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

// A null `name` writes the key's default value. Missing keys on the path are created, and an
// opened handle is closed before a failure is thrown.
void write_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                     nullptr);
    if (status == ERROR_SUCCESS) {
        // REG_SZ data is counted in bytes with its terminator: L"" is 2 bytes, not 0.
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
        RegCloseKey(handle);
    }
    if (status != ERROR_SUCCESS) {
        fail("cannot write {}: {}", platform::narrow(key), platform::windows_error_message(static_cast<DWORD>(status)));
    }
}

bool player_removed_it() {
    try {
        auto choice = storage::read_json_value(kChoiceFile);
        // Only an explicit false counts as removed: a missing file, a value that is no object, or
        // an object without "register" leaves registration on.
        return choice && choice->is_object() && choice->value("register", true) == false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void register_link_scheme() {
    try {
        if (player_removed_it()) return;
        const std::wstring key = scheme_key();
        const std::wstring program = program_path();
        // Both parts are quoted so that a path or link with spaces stays one argument: C:\My
        // Apps\v.exe gives "C:\My Apps\v.exe" "%1".
        const std::wstring command = L"\"" + program + L"\" \"%1\"";
        // Written once, and again when the program has moved.
        if (read_default(key + L"\\shell\\open\\command") == command) return;
        write_value(key, nullptr, platform::widen(std::string("URL:") + kProductName));
        write_value(key, L"URL Protocol", L"");
        write_value(key + L"\\DefaultIcon", nullptr, L"\"" + program + L"\",0");
        // Written last because it is the value checked above: if an earlier write throws, the next
        // start finds no match and tries again.
        write_value(key + L"\\shell\\open\\command", nullptr, command);
        log_debugf("[launcher.shell] {}: links open this program", models::kLinkScheme);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] cannot register {}: links: {}", models::kLinkScheme, chain_text(e));
    }
}

void unregister_link_scheme() {
    // The choice is stored before the keys go, so even if the deletion fails, later starts do not
    // write the registration back.
    storage::write_json_value(kChoiceFile, ordered_json{{"register", false}});
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, scheme_key().c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        fail("cannot remove the {}: scheme: {}", models::kLinkScheme,
             platform::windows_error_message(static_cast<DWORD>(status)));
    }
    log_debugf("[launcher.shell] {}: links no longer open this program", models::kLinkScheme);
}

}  // namespace vellora::app
