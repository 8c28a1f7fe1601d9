// Windows: the shell's folder dialog (IFileOpenDialog picking folders) and
// ShellExecuteW for links. COM is started on the main thread by
// start_toolkit.
#include <windows.h>
#include <shobjidl.h>
#include <shellapi.h>

#include "app/system_dialogs.hpp"
#include "core/error.hpp"
#include "platform/windows_text.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

// Releases a COM object when it goes out of scope.
template <typename T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

}  // namespace

std::optional<std::string> choose_folder(HWND parent, const std::optional<std::string>& start) {
    Com<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p)))) {
        log_debugf("[launcher.shell] the folder dialog is not available");
        return std::nullopt;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    if (start) {
        Com<IShellItem> folder;
        try {
            if (SUCCEEDED(SHCreateItemFromParsingName(platform::widen(*start).c_str(), nullptr,
                                                      IID_PPV_ARGS(&folder.p)))) {
                dialog->SetFolder(folder.p);
            }
        } catch (const std::exception&) {
            // Not UTF-8: the dialog opens where it likes.
        }
    }
    // Cancelled, or closed with no choice.
    if (FAILED(dialog->Show(parent))) return std::nullopt;
    Com<IShellItem> chosen;
    if (FAILED(dialog->GetResult(&chosen.p))) return std::nullopt;
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    std::optional<std::string> result;
    try {
        result = platform::narrow(path);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] unreadable folder name: {}", chain_text(e));
    }
    CoTaskMemFree(path);
    return result;
}

void open_with_system(HWND parent, const std::string& url) {
    std::wstring wide;
    try {
        wide = platform::widen(url);
    } catch (const std::exception& e) {
        log_debugf("[launcher.shell] failed to open a link: {}", chain_text(e));
        return;
    }
    // Values above 32 mean success.
    auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(parent, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code <= 32) log_debugf("[launcher.shell] failed to open {}: error {}", url, static_cast<long long>(code));
}

}  // namespace vellora::app
