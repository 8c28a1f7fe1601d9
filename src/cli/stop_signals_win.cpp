#include "cli/stop_signals.hpp"

#include <windows.h>

#include <csignal>

namespace vellora::cli {
namespace {

// Set once by the console's handler thread, read by the waiting thread.
HANDLE g_stop_event = nullptr;
volatile LONG g_signal = 0;

BOOL WINAPI on_console_event(DWORD type) {
    LONG signal = SIGTERM;
    if (type == CTRL_C_EVENT) signal = SIGINT;
    if (type == CTRL_BREAK_EVENT) signal = SIGBREAK;
    ::InterlockedCompareExchange(&g_signal, signal, 0);
    ::SetEvent(g_stop_event);
    // The console closing, the user logging off or the system shutting
    // down end the process as soon as this returns: hold on while the
    // commands are cancelled and the process ends by itself.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_stop_signals() {
    g_stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_stop_event) ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

int wait_for_stop_signal() {
    // Without an event nothing was caught: the default handling ends the
    // process, and this thread waits for ever.
    if (!g_stop_event) ::Sleep(INFINITE);
    ::WaitForSingleObject(g_stop_event, INFINITE);
    return static_cast<int>(::InterlockedCompareExchange(&g_signal, 0, 0));
}

}  // namespace vellora::cli
