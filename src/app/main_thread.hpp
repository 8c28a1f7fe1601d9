#pragma once
// The one way onto the GTK main thread. Every GTK and WebKit call of the
// desktop program happens on that thread; work finishing anywhere else
// (async command answers, core events, log lines) is posted here.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "core/error.hpp"

namespace vellora::app {

// Remembers the calling thread as the main thread; call once before the loop.
void mark_main_thread();
bool on_main_thread();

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
