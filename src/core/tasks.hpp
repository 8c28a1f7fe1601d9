#pragma once
// The core's asynchronous runtime: a fixed pool of worker threads that runs
// async commands, plus cancellable waits. Blocking I/O inside a task is fine;
// long phases start threads of their own (see the install's download phase).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vellora {

class TaskPool {
public:
    explicit TaskPool(unsigned threads);
    ~TaskPool();  // finishes queued tasks, then joins
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void post(std::function<void()> task);
    // Blocks until every task posted so far has finished.
    void wait_idle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    unsigned busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Sleeps for `duration` unless `stop` is requested first; returns false when
// the wait was cut short.
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop = {});

}  // namespace vellora
