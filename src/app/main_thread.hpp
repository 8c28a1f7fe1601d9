#pragma once
// The one way onto the GTK main thread. Every GTK and WebKit call of the
// desktop program happens on that thread; work finishing anywhere else
// (async command answers, core events, log lines) is posted here.
#include <functional>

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

}  // namespace vellora::app
