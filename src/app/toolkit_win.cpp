// Windows: COM for the folder dialog, the browser shell only, and a message
// box for a player who started the launcher from Explorer.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "app/toolkit.hpp"
#include "core/error.hpp"
#include "core/version.hpp"
#include "platform/windows_text.hpp"

namespace vellora::app {

bool start_toolkit(int&, char**&) {
    // The shell's dialogs are COM objects of this (the main) thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return true;
}

std::shared_ptr<DesktopShell> make_gtk_shell(bool) {
    fail("this build has no GTK shell (--shell=browser is the Windows one)");
}

void tell_player(const std::string& message) {
    std::fprintf(stderr, "Vellora Launcher: %s\n", message.c_str());
    std::fflush(stderr);
    // A GUI program started from Explorer has no standard error; from a
    // console or a script, with it redirected, it has one.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) return;
    std::wstring text;
    try {
        text = platform::widen(message);
    } catch (const std::exception&) {
        text = L"The launcher could not start.";
    }
    MessageBoxW(nullptr, text.c_str(), platform::widen(kProductName).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace vellora::app
