// Windows: a named mutex in the session's namespace says whether the
// launcher runs already; the first instance's message-only window, named
// after the application id, hears "come to the front" from later starts, and
// the link a later start was given as a WM_COPYDATA message.
#include <windows.h>

#include <algorithm>
#include <string>

#include "app/single_instance.hpp"
#include "core/version.hpp"
#include "platform/environment.hpp"
#include "platform/windows_text.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

constexpr UINT kActivate = WM_APP + 2;
// WM_COPYDATA's tag for a link: other programs' copies are not ours.
constexpr ULONG_PTR kLinkData = 0x564C4E4B;  // "VLNK"
constexpr const wchar_t* kWindowClass = L"VelloraSingleInstance";

bool valid_id(const std::string& id) {
    if (id.empty() || id.size() > 200) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

struct SingleInstance::Impl {
    HANDLE mutex = nullptr;
    HWND window = nullptr;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* owner = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == kActivate) {
            if (owner) owner->activated(std::nullopt);
            return 0;
        }
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            if (!copy || copy->dwData != kLinkData) return FALSE;
            const auto size = std::min<std::size_t>(copy->cbData, kMaxHandedLinkBytes);
            if (owner) owner->activated(std::string(static_cast<const char*>(copy->lpData), copy->lpData ? size : 0));
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

std::string application_id() {
    auto wanted = platform::get_env("VELLORA_APP_ID");
    if (wanted && valid_id(*wanted)) return *wanted;
    return kAppIdentifier;
}

SingleInstance::SingleInstance(const std::string& application_id, bool separate, const Link& link)
    : impl_(std::make_unique<Impl>()) {
    if (separate) return;
    const std::wstring id = platform::widen(application_id);
    impl_->mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + id).c_str());
    if (!impl_->mutex) {
        log_debugf("[launcher.shell] running without single-instance check: {}",
                   platform::windows_error_message(GetLastError()));
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        handed_over_ = true;
        // The first instance may still be starting, with no window yet: it
        // comes up on its own then.
        if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, id.c_str())) {
            // Windows lets only the process the player just started take the
            // foreground; the window to raise is the first instance's
            // browser's, a process this one does not know: pass the right on.
            AllowSetForegroundWindow(ASFW_ANY);
            if (link) {
                // The data is copied while the call lasts: send, not post,
                // and give up on a first instance that does not answer.
                const std::string sent = link->substr(0, kMaxHandedLinkBytes);
                COPYDATASTRUCT copy{.dwData = kLinkData,
                                    .cbData = static_cast<DWORD>(sent.size()),
                                    .lpData = const_cast<char*>(sent.data())};
                SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000,
                                    nullptr);
            } else {
                PostMessageW(first, kActivate, 0, 0);
            }
        }
        return;
    }
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = Impl::procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kWindowClass;
    RegisterClassExW(&type);
    impl_->window =
        CreateWindowExW(0, kWindowClass, id.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    if (impl_->window) SetWindowLongPtrW(impl_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

SingleInstance::~SingleInstance() {
    if (impl_->window) DestroyWindow(impl_->window);
    if (impl_->mutex) CloseHandle(impl_->mutex);
}

}  // namespace vellora::app
