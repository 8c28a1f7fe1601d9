/*
 * Carries the test's byte streams over Unix socket pairs, where a poll bounds the wait for a read
 * and a loop finishes partial writes.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "browser/pipe_pair.hpp"
#include "core/error.hpp"

namespace vellora::testing {

PipeEnds make_pipe() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw Error(std::strerror(errno));
    return {fds[0], fds[1]};
}

long read_within(int fd, char* into, std::size_t capacity, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return -1;
    ssize_t n = ::read(fd, into, capacity);
    return n < 0 ? 0 : static_cast<long>(n);
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL, which works only on sockets, makes a gone reader an error here instead of
        // a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void close_end(int fd) { ::close(fd); }

}  // namespace vellora::testing
