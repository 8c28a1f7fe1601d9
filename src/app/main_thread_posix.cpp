#include "app/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>
#include <utility>

namespace vellora::app {
namespace {

std::thread::id main_id;
std::atomic<bool> ended{false};
GMainLoop* running = nullptr;  // main thread only

gboolean run_once(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_id = std::this_thread::get_id(); }

void mark_loop_ended() { ended = true; }
bool loop_ended() { return ended; }

bool on_main_thread() { return std::this_thread::get_id() == main_id; }

void post_to_main(std::function<void()> fn) {
    // An idle source on the default context: thread-safe, FIFO at equal
    // priority, and run even while a nested loop (a modal dialog) spins.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), destroy);
}

void run_main_loop() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(running, loop);
    g_main_loop_run(loop);
    running = outer;
    g_main_loop_unref(loop);
}

void quit_main_loop() {
    // Posted, so that it is ordered after the work already queued.
    post_to_main([] {
        if (running) g_main_loop_quit(running);
    });
}

}  // namespace vellora::app
