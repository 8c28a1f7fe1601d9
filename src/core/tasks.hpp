#pragma once
// The core's asynchronous runtime: the pool of worker threads that runs
// async commands, plus cancellable waits. Blocking I/O inside a task is fine;
// long phases start threads of their own (see the install's download phase).
//
// The pool grows instead of queueing: a task posted while every thread is
// busy gets a new thread, and threads idle for a while retire down to the
// warm ones. Why not a fixed pool or lanes per kind of command: how long a
// command takes is decided by the network and the player, not by its name,
// so a fixed pool lets a handful of stalled requests starve everything behind
// them, and a lane per kind makes every row of the command table a guess that
// one wrong entry turns back into the same fault. With a growing pool no
// command ever waits behind another, so local commands (settings, memory,
// logout) answer at once whatever is stalled. The number of threads stays
// bounded by the commands in flight, and each of those ends: every network
// wait has its time-outs and observes the application's shutdown token.
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace vellora {

class TaskPool {
public:
    // Keeps `warm` threads ready; more start on demand and retire after
    // `idle_retire` without work.
    explicit TaskPool(unsigned warm = 2, std::chrono::milliseconds idle_retire = std::chrono::seconds(30));
    // Finishes every queued and running task, then returns. A front end that
    // must not wait for ever calls `wait_idle_for` and `release` first.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);
    // Blocks until every task posted so far has finished.
    void wait_idle();
    // The same with a limit; false when tasks were still running at the end.
    bool wait_idle_for(std::chrono::milliseconds limit);
    // Lets go of the tasks still running: their threads end on their own and
    // keep the pool's shared parts alive until then, so the tasks must own
    // (not borrow) whatever they touch. Later posts are dropped.
    void release();

    // Threads alive right now (busy or idle); for tests and diagnostics.
    unsigned thread_count() const;

private:
    struct Core;
    static void run(std::shared_ptr<Core> core);
    void start_thread();

    std::shared_ptr<Core> core_;
};

// Sleeps for `duration` unless `stop` is requested first; returns false when
// the wait was cut short.
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop = {});

}  // namespace vellora
