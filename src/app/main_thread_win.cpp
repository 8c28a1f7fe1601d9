// Windows: the main thread's message loop. Work waits in a queue of its own
// and a message to a message-only window says "there is work": window
// messages are dispatched by every loop on the thread, modal ones (a folder
// dialog, a message box) included, where thread messages would be lost, and
// one message per batch keeps clear of the message queue's limit.
#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "app/main_thread.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

constexpr UINT kRunQueued = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"VelloraMainThread";

std::thread::id main_id;
std::atomic<bool> ended{false};
bool quit_requested = false;  // main thread only

std::mutex mutex;
std::deque<std::function<void()>> queued;
bool wake_posted = false;
HWND window = nullptr;

void run_queued() {
    // Only the work queued so far: work it posts waits for the next turn,
    // so that input and painting are not starved.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(queued);
        wake_posted = false;
    }
    for (auto& fn : batch) {
        // An exception must not unwind through the system's dispatcher.
        try {
            fn();
        } catch (const std::exception& e) {
            log_debugf("[launcher.shell] work on the main thread failed: {}", chain_text(e));
        }
    }
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunQueued) {
        run_queued();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Called with `mutex` held.
void wake_locked() {
    if (wake_posted || !window) return;
    wake_posted = PostMessageW(window, kRunQueued, 0, 0) != 0;
}

}  // namespace

void mark_main_thread() {
    main_id = std::this_thread::get_id();
    if (window) return;
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = window_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kWindowClass;
    RegisterClassExW(&type);
    HWND created = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    std::lock_guard lock(mutex);
    window = created;
    // Work posted before the loop existed.
    if (!queued.empty()) wake_locked();
}

void mark_loop_ended() { ended = true; }
bool loop_ended() { return ended; }

bool on_main_thread() { return std::this_thread::get_id() == main_id; }

void post_to_main(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(fn));
    wake_locked();
}

void run_main_loop() {
    quit_requested = false;
    // Work posted before the window existed, or while no message was pending.
    run_queued();
    MSG message;
    while (!quit_requested && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void quit_main_loop() {
    post_to_main([] { quit_requested = true; });
}

}  // namespace vellora::app
