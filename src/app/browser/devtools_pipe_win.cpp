// Windows: anonymous pipes know no waiting with a time limit and no
// non-blocking mode worth the name. A pump thread reads with a blocking
// ReadFile into a buffer the reader waits on; a writer thread does the
// blocking WriteFile while the caller waits up to its bound. stop() cancels
// whatever either thread is blocked in (CancelSynchronousIo) until both
// have ended.
#include <windows.h>
#include <io.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/browser/devtools_pipe.hpp"
#include "platform/windows_text.hpp"

namespace vellora::app::browser {
namespace {

constexpr DWORD kChunk = 64 * 1024;

// A thread of this object whose blocking call stop() can cancel.
struct Worker {
    std::thread thread;
    HANDLE handle = nullptr;  // its own handle, for CancelSynchronousIo
    bool ended = false;       // under the pipe's mutex
};

class WindowsPipe final : public DevToolsPipe {
public:
    WindowsPipe(int to_browser, int from_browser)
        : to_fd_(to_browser),
          from_fd_(from_browser),
          to_(reinterpret_cast<HANDLE>(_get_osfhandle(to_browser))),
          from_(reinterpret_cast<HANDLE>(_get_osfhandle(from_browser))) {
        pump_.thread = std::thread([this] { pump(); });
        writer_.thread = std::thread([this] { write_jobs(); });
    }

    ~WindowsPipe() override {
        stop();
        pump_.thread.join();
        writer_.thread.join();
        for (Worker* w : {&pump_, &writer_}) {
            if (w->handle) CloseHandle(w->handle);
        }
        if (to_fd_ >= 0) _close(to_fd_);
        if (from_fd_ >= 0) _close(from_fd_);
    }

    Read read(char* into, std::size_t capacity, std::chrono::milliseconds wait) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wait, [&] { return stopped_ || !incoming_.empty() || read_end_; });
        if (stopped_) return {Read::Stopped};
        if (!incoming_.empty()) {
            std::size_t n = std::min(capacity, incoming_.size());
            incoming_.copy(into, n);
            incoming_.erase(0, n);
            return {Read::Data, n};
        }
        if (read_end_) return *read_end_;
        return {Read::Idle};
    }

    bool write(std::string_view data, std::chrono::milliseconds bound, std::string& why) override {
        std::unique_lock lock(mutex_);
        if (write_broken_) {
            why = *write_broken_;
            return false;
        }
        job_ = std::string(data);
        job_done_ = false;
        changed_.notify_all();
        if (!changed_.wait_for(lock, bound, [&] { return job_done_ || stopped_; }) || !job_done_) {
            // The stream now ends inside a message: nothing more can follow it.
            write_broken_ = stopped_ ? "the DevTools connection was closed" : "the browser stopped reading";
            why = *write_broken_;
            return false;
        }
        if (write_broken_) {
            why = *write_broken_;
            return false;
        }
        return true;
    }

    void stop() override {
        std::unique_lock lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
        // A thread may be about to block when the first cancellation comes:
        // cancel until it has noticed.
        for (;;) {
            bool running = false;
            for (Worker* w : {&pump_, &writer_}) {
                if (w->ended) continue;
                running = true;
                if (w->handle) CancelSynchronousIo(w->handle);
            }
            if (!running) return;
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

private:
    // Run at the start of each worker thread; false when already stopped.
    bool enter(Worker& w) {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        std::lock_guard lock(mutex_);
        w.handle = self;
        return !stopped_;
    }

    void leave(Worker& w) {
        std::lock_guard lock(mutex_);
        w.ended = true;
        changed_.notify_all();
    }

    void pump() {
        if (enter(pump_)) {
            std::string chunk(kChunk, '\0');
            for (;;) {
                DWORD n = 0;
                BOOL ok = ReadFile(from_, chunk.data(), kChunk, &n, nullptr);
                DWORD error = ok ? 0 : GetLastError();
                std::lock_guard lock(mutex_);
                if (stopped_) break;
                if (ok) {
                    incoming_.append(chunk.data(), n);
                    changed_.notify_all();
                    continue;
                }
                if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
                    read_end_ = Read{Read::Closed};
                } else {
                    read_end_ = Read{Read::Failed, 0, platform::windows_error_message(error)};
                }
                changed_.notify_all();
                break;
            }
        }
        leave(pump_);
    }

    void write_jobs() {
        if (enter(writer_)) {
            std::unique_lock lock(mutex_);
            for (;;) {
                changed_.wait(lock, [&] { return stopped_ || (job_ && !job_done_); });
                if (stopped_) break;
                std::string data = std::move(*job_);
                job_.reset();
                lock.unlock();
                std::optional<std::string> failure;
                std::size_t done = 0;
                while (done < data.size()) {
                    DWORD n = 0;
                    if (!WriteFile(to_, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr)) {
                        DWORD error = GetLastError();
                        failure = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE
                                      ? std::string("the browser closed the DevTools connection")
                                      : platform::windows_error_message(error);
                        break;
                    }
                    done += n;
                }
                lock.lock();
                if (failure && !write_broken_) write_broken_ = failure;
                job_done_ = true;
                changed_.notify_all();
            }
        }
        leave(writer_);
    }

    int to_fd_;
    int from_fd_;
    HANDLE to_;
    HANDLE from_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
    Worker pump_;
    Worker writer_;
    std::string incoming_;
    std::optional<Read> read_end_;  // how reading ended, once it has
    std::optional<std::string> job_;
    bool job_done_ = true;
    std::optional<std::string> write_broken_;
};

}  // namespace

std::unique_ptr<DevToolsPipe> DevToolsPipe::open(int to_browser, int from_browser) {
    return std::make_unique<WindowsPipe>(to_browser, from_browser);
}

}  // namespace vellora::app::browser
