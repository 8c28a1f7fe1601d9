// Windows: a named mutex in the session's namespace says whether the
// launcher runs already; the first instance's message-only window, named
// after the application id, hears "come to the front" from later starts.
#include <windows.h>

#include "app/single_instance.hpp"
#include "core/version.hpp"
#include "platform/environment.hpp"
#include "platform/windows_text.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

constexpr UINT kActivate = WM_APP + 2;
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
        if (message == kActivate) {
            auto* owner = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            if (owner) owner->activated();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
};

std::string application_id() {
    auto wanted = platform::get_env("VELLORA_APP_ID");
    if (wanted && valid_id(*wanted)) return *wanted;
    return kAppIdentifier;
}

SingleInstance::SingleInstance(const std::string& application_id, bool separate) : impl_(std::make_unique<Impl>()) {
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
            PostMessageW(first, kActivate, 0, 0);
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
