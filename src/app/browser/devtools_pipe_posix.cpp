// POSIX: non-blocking writes waited on with poll, reads polled together
// with a wake pipe that stop() writes to.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/browser/devtools_pipe.hpp"

namespace vellora::app::browser {
namespace {

// Owns both descriptors and a wake pipe. The byte that stop() writes is never read out, so the
// wake end stays readable and later reads also return Stopped.
class PosixPipe final : public DevToolsPipe {
public:
    PosixPipe(int to_browser, int from_browser) : to_browser_(to_browser), from_browser_(from_browser) {
        // Writes wait with poll under their bound.
        int flags = ::fcntl(to_browser_, F_GETFL);
        if (flags >= 0) ::fcntl(to_browser_, F_SETFL, flags | O_NONBLOCK);
        // With no wake pipe both ends are -1, which the destructor, read() and stop() each test
        // for.
        if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    }

    ~PosixPipe() override {
        for (int fd : {to_browser_, from_browser_, wake_[0], wake_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }

    Read read(char* into, std::size_t capacity, std::chrono::milliseconds wait) override {
        pollfd fds[2] = {{from_browser_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A negative wait becomes 0, since poll would take it as "wait forever"; 90000 ms becomes
        // 60000.
        int timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 60'000));
        int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) return {Read::Idle};
            return {Read::Failed, 0, std::strerror(errno)};
        }
        // Tested before the browser's descriptor, so a stop wins over bytes that arrived at the
        // same time.
        if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) return {Read::Stopped};
        // A hang-up without data also sets revents and goes on to the read, which reports it as 0
        // bytes, hence Closed.
        if (ready == 0 || !fds[0].revents) return {Read::Idle};
        ssize_t n = ::read(from_browser_, into, capacity);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {Read::Idle};
        if (n < 0) return {Read::Failed, 0, std::strerror(errno)};
        if (n == 0) return {Read::Closed};
        return {Read::Data, static_cast<std::size_t>(n)};
    }

    bool write(std::string_view data, std::chrono::milliseconds bound, std::string& why) override {
        std::size_t done = 0;
        // One deadline covers the whole message, however many pieces it is written in.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (done < data.size()) {
            // A socket is written without SIGPIPE; a pipe falls back to write().
            ssize_t n = ::send(to_browser_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) n = ::write(to_browser_, data.data() + done, data.size() - done);
            if (n > 0) {
                // A short write is normal here: if 60 of 100 bytes were taken, the next round
                // sends the 40 from offset 60.
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd p{to_browser_, POLLOUT, 0};
                // Only a poll result of 0 counts as a timeout. An interrupted poll loops, and the
                // time left is worked out again from the deadline.
                if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
                    why = "the browser stopped reading";
                    return false;
                }
                continue;
            }
            why = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        return true;
    }

    void stop() override {
        if (wake_[1] < 0) return;
        char byte = 1;
        // The result is ignored on purpose.
        [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    }

private:
    int to_browser_;
    int from_browser_;
    int wake_[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<DevToolsPipe> DevToolsPipe::open(int to_browser, int from_browser) {
    return std::make_unique<PosixPipe>(to_browser, from_browser);
}

}  // namespace vellora::app::browser
