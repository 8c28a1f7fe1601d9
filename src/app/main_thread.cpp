#include "app/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace vellora::app {
namespace {

std::thread::id main_id;
std::atomic<bool> ended{false};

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

}  // namespace vellora::app
