#pragma once
// The fake browser's side of a DevTools pipe in the tests: one-way byte
// streams between the test and the client, as C runtime descriptors. Socket
// pairs on POSIX (pipe_pair_posix.cpp), anonymous pipes on Windows
// (pipe_pair_win.cpp), the same kind the launcher gets there.
#include <chrono>
#include <cstddef>

namespace vellora::testing {

struct PipeEnds {
    int read = -1;
    int write = -1;
};

// Throws vellora::Error when the system has none to give.
PipeEnds make_pipe();

// Up to `capacity` bytes, waiting at most `wait`: the count, 0 when the
// other end is closed, -1 when nothing came in time.
long read_within(int fd, char* into, std::size_t capacity, std::chrono::milliseconds wait);

// Writes all of it; false when the other end is gone.
bool write_all(int fd, const char* data, std::size_t size);

void close_end(int fd);

}  // namespace vellora::testing
