/*
 * Talks to a local server over a Unix stream socket. LocalConnection::open connects and hands the
 * descriptor to a UnixSocketConnection, which closes it on destruction. Writing loops until the
 * kernel has taken the whole string, while reading returns whatever has arrived, so a caller has
 * to join the pieces into messages itself. The deadline set through expect_reply_within is the
 * state that later reads check.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/local_connection.hpp"

namespace vellora::platform {
namespace {

class UnixSocketConnection : public LocalConnection {
public:
    UnixSocketConnection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
    ~UnixSocketConnection() override { ::close(fd_); }

    void write_all(const std::string& bytes) override {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only a part: of 10000 bytes it might accept 6000, and the next round
            // sends 4000 from offset 6000. MSG_NOSIGNAL turns a vanished peer into an error return
            // instead of a SIGPIPE, which by default ends the process.
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Error("failed to write to " + peer_).caused_by(std::strerror(errno));
            sent += static_cast<std::size_t>(n);
        }
    }

    // Waits in short slices so that a stop request ends the wait soon.
    std::optional<std::string> read_some(const std::stop_token& stop) override {
        constexpr int kSliceMs = 100;
        char buffer[4096];
        for (;;) {
            if (stop.stop_requested()) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, kSliceMs);
            if (ready < 0 && errno != EINTR) throw Error("failed to read from " + peer_).caused_by(std::strerror(errno));
            // An interrupted poll lands here too, so frequent signals cannot keep the deadline
            // from being checked.
            if (ready <= 0) {
                if (std::chrono::steady_clock::now() >= deadline_) throw Error(peer_ + " did not answer in time");
                continue;
            }
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) throw Error(peer_ + " did not answer in time");
            if (n < 0) throw Error("failed to read from " + peer_).caused_by(std::strerror(errno));
            if (n == 0) throw Error("connection closed by " + peer_);
            return std::string(buffer, static_cast<std::size_t>(n));
        }
    }

    // The limit counts from this call and stays in force until it is set again; a successful read
    // does not clear it. Before the first call the deadline is the largest time point, so reads
    // wait until data, a stop or an error.
    void expect_reply_within(std::chrono::milliseconds limit) override {
        deadline_ = std::chrono::steady_clock::now() + limit;
    }

private:
    int fd_;
    std::string peer_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace

std::unique_ptr<LocalConnection> LocalConnection::open(const std::filesystem::path& path,
                                                       std::chrono::milliseconds timeout, std::string peer) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The path and its terminating zero must both fit, so a longer path is refused rather than cut
    // to a different name.
    if (text.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    timeval tv{};
    // tv_usec must stay below one million, hence the split: 2500 ms becomes 2 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return std::make_unique<UnixSocketConnection>(fd, std::move(peer));
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

}  // namespace vellora::platform
