#include "core/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vellora {

// Everything the worker threads touch, shared with them so that a released
// pool's threads never borrow from a destroyed object.
struct TaskPool::Core {
    std::mutex mutex;
    std::condition_variable wake;     // a task arrived, or stopping
    std::condition_variable changed;  // a task finished or a thread ended
    std::deque<std::function<void()>> queue;
    std::chrono::milliseconds idle_retire{0};
    unsigned warm = 0;
    unsigned threads = 0;  // alive
    unsigned idle = 0;     // alive and waiting for work
    unsigned busy = 0;     // running a task
    bool stopping = false;
    bool released = false;
};

TaskPool::TaskPool(unsigned warm, std::chrono::milliseconds idle_retire) : core_(std::make_shared<Core>()) {
    core_->warm = warm;
    core_->idle_retire = idle_retire;
    std::lock_guard lock(core_->mutex);
    for (unsigned i = 0; i < warm; ++i) start_thread();
}

TaskPool::~TaskPool() {
    std::unique_lock lock(core_->mutex);
    if (core_->released) return;
    core_->stopping = true;
    core_->wake.notify_all();
    core_->changed.wait(lock, [this] { return core_->threads == 0; });
}

// Called with the mutex held.
void TaskPool::start_thread() {
    std::thread(run, core_).detach();
    ++core_->threads;
    ++core_->idle;  // counted as waiting until it takes its first task
}

void TaskPool::post(std::function<void()> task) {
    std::lock_guard lock(core_->mutex);
    if (core_->released) return;
    core_->queue.push_back(std::move(task));
    if (core_->idle >= core_->queue.size()) {
        core_->wake.notify_one();
        return;
    }
    try {
        start_thread();
    } catch (const std::system_error&) {
        // No thread to spare: the task waits for one that is running.
        if (core_->threads == 0) {
            core_->queue.pop_back();
            throw;
        }
    }
}

void TaskPool::wait_idle() {
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [this] { return core_->queue.empty() && core_->busy == 0; });
}

bool TaskPool::wait_idle_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(core_->mutex);
    return core_->changed.wait_for(lock, limit, [this] { return core_->queue.empty() && core_->busy == 0; });
}

void TaskPool::release() {
    std::lock_guard lock(core_->mutex);
    core_->released = true;
    core_->stopping = true;
    core_->queue.clear();
    core_->wake.notify_all();
}

unsigned TaskPool::thread_count() const {
    std::lock_guard lock(core_->mutex);
    return core_->threads;
}

void TaskPool::run(std::shared_ptr<Core> core) {
    std::unique_lock lock(core->mutex);
    while (true) {
        // `idle` already counts this thread here.
        bool woken = core->wake.wait_for(lock, core->idle_retire,
                                         [&] { return core->stopping || !core->queue.empty(); });
        if (core->queue.empty()) {
            if (core->stopping || (!woken && core->threads > core->warm)) break;
            continue;
        }
        auto task = std::move(core->queue.front());
        core->queue.pop_front();
        --core->idle;
        ++core->busy;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A task reports its own outcome; nothing may escape into the pool.
        }
        task = nullptr;  // its captures go before the pool hears it finished
        lock.lock();
        --core->busy;
        ++core->idle;
        if (core->queue.empty() && core->busy == 0) core->changed.notify_all();
    }
    --core->idle;
    --core->threads;
    core->changed.notify_all();
}

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace vellora
