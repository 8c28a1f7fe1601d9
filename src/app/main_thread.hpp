#pragma once
// The one way onto the main thread and its event loop. Every toolkit call of
// the desktop program (GTK and WebKit, or the Windows API) happens on that
// thread; work finishing anywhere else (async command answers, core events,
// log lines) is posted here. GLib's default main context on Linux
// (main_thread_posix.cpp), a thread message loop on Windows (main_thread_win.cpp).
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "core/error.hpp"

namespace vellora::app {

// Remembers the calling thread as the main thread; call once before the loop.
void mark_main_thread();
bool on_main_thread();

// Main thread: turns the event loop until quit_main_loop. May be called
// again after it returned (the program's shutdown turns it once more).
void run_main_loop();
// Any thread: the running loop returns once the work posted before this
// call has run; a loop started later returns at once after that work.
void quit_main_loop();

// Once the event loop has ended, work that would wait for the main thread
// is refused instead of waiting forever.
void mark_loop_ended();
bool loop_ended();

// Runs `fn` on the main thread from its event loop, in posting order.
// Callable from any thread, including the main thread itself.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for its outcome; exceptions travel
// back to the caller. After the event loop has ended nothing would run it,
// so the call fails instead of waiting.
template <typename T>
T on_main(std::function<T()> fn) {
    if (on_main_thread()) return fn();
    if (loop_ended()) throw Error("the launcher is closing");
    auto promise = std::make_shared<std::promise<T>>();
    auto result = promise->get_future();
    post_to_main([promise, fn = std::move(fn)] {
        try {
            if (loop_ended()) throw Error("the launcher is closing");
            if constexpr (std::is_void_v<T>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return result.get();
}

}  // namespace vellora::app
