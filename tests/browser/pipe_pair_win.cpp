/*
 * Carries the byte streams over C runtime pipes, peeking before each read to keep the wait
 * bounded.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <thread>

#include "browser/pipe_pair.hpp"
#include "core/error.hpp"

namespace vellora::testing {

PipeEnds make_pipe() {
    int fds[2];
    // Binary mode keeps a byte 10 from becoming 13 10; an end inherited by a child process would
    // hide its closing.
    if (_pipe(fds, 64 * 1024, _O_BINARY | _O_NOINHERIT) != 0) throw Error("cannot create a pipe");
    return {fds[0], fds[1]};
}

long read_within(int fd, char* into, std::size_t capacity, std::chrono::milliseconds wait) {
    // An anonymous pipe cannot be waited on: look until something is there.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        DWORD available = 0;
        // Fails once the writer is gone and the pipe is drained, so bytes left behind are read
        // first.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return 0;
        if (available > 0) {
            int n = _read(fd, into, static_cast<unsigned>(capacity));
            return n < 0 ? 0 : n;
        }
        // Checked after the peek, so a wait of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        int n = _write(fd, data, static_cast<unsigned>(size));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void close_end(int fd) { _close(fd); }

}  // namespace vellora::testing
