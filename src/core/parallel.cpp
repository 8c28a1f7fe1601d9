#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/stop.hpp"

namespace vellora {
namespace {

struct Finished {
    std::size_t index = 0;
    std::exception_ptr error;
};

// What the workers share with the calling thread.
struct Shared {
    explicit Shared(std::stop_token outer, std::size_t running) : stop(std::move(outer)), running(running) {}

    LinkedStop stop;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Finished> finished;
    std::size_t running;
    std::atomic<std::size_t> next{0};
};

void work(Shared& shared, std::size_t count, const ParallelBody& body) {
    std::stop_token token = shared.stop.token();
    while (!token.stop_requested()) {
        std::size_t index = shared.next.fetch_add(1);
        if (index >= count) break;
        Finished item{.index = index, .error = nullptr};
        try {
            body(index, token);
        } catch (...) {
            item.error = std::current_exception();
        }
        const bool failed = static_cast<bool>(item.error);
        {
            std::lock_guard lock(shared.mutex);
            shared.finished.push_back(std::move(item));
        }
        // Queued before the others are stopped: what a stopped item reports
        // lands behind the failure and is never handed to `on_done`.
        if (failed) shared.stop.request_stop();
        shared.changed.notify_one();
        if (failed) break;
    }
    {
        std::lock_guard lock(shared.mutex);
        --shared.running;
    }
    shared.changed.notify_one();
}

}  // namespace

bool parallel_for(std::size_t count, const ParallelOptions& options, const ParallelBody& body) {
    if (count == 0) return true;
    const std::size_t workers = std::min<std::size_t>(count, std::max(options.workers, 1u));
    Shared shared(options.stop, workers);

    std::vector<std::jthread> threads;
    // Declared after the threads so that it runs first on any way out: stop
    // the workers, then the threads' destructors join them.
    struct StopOnExit {
        LinkedStop& stop;
        ~StopOnExit() { stop.request_stop(); }
    } stop_on_exit{shared.stop};
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([&] { work(shared, count, body); });

    for (std::size_t done = 0; done < count; ++done) {
        Finished item;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] { return !shared.finished.empty() || shared.running == 0; });
            // Every thread ended with items left and no failure: stopped.
            if (shared.finished.empty()) return false;
            item = std::move(shared.finished.front());
            shared.finished.pop_front();
        }
        if (item.error) {
            shared.stop.request_stop();
            threads.clear();  // joins
            std::rethrow_exception(item.error);
        }
        if (options.on_done) options.on_done(item.index);
    }
    return true;
}

}  // namespace vellora
