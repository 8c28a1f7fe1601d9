// The fake Discord on Windows: the named pipe \\.\pipe\discord-ipc-0, one
// client at a time, in overlapped mode so that the destructor can end any
// wait at once. As Discord does, it makes the next instance of the pipe as
// soon as a client connects, so a client that says goodbye and comes back at
// once always finds one.
#include <windows.h>

#include <stdexcept>
#include <utility>

#include "fake_discord.hpp"
#include "services/discord/ipc.hpp"

namespace vellora::testing {
namespace {

constexpr const wchar_t* kPipeName = L"\\\\.\\pipe\\discord-ipc-0";

// Waits for an overlapped operation or the stop event; false when stopped or failed.
bool finish(HANDLE pipe, OVERLAPPED& io, HANDLE stop, DWORD& bytes) {
    HANDLE waits[2] = {io.hEvent, stop};
    DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &io);
        ::GetOverlappedResult(pipe, &io, &bytes, TRUE);
        return false;
    }
    return ::GetOverlappedResult(pipe, &io, &bytes, FALSE) != 0;
}

HANDLE create_pipe() {
    return ::CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                              65536, 65536, 0, nullptr);
}

}  // namespace

FakeDiscord::FakeDiscord(const std::filesystem::path&) : path_(kPipeName) {
    stop_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop_event_) throw std::runtime_error("fake discord: no event");
    // The pipe exists when the constructor returns, as a bound socket does.
    HANDLE pipe = create_pipe();
    if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("fake discord cannot create its pipe");
    first_pipe_ = pipe;
    thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::SetEvent(static_cast<HANDLE>(stop_event_));
    thread_.join();
    // Stopped before serving it: the instance would outlive this fake and
    // take the next fake's clients.
    if (first_pipe_) ::CloseHandle(static_cast<HANDLE>(first_pipe_));
    ::CloseHandle(static_cast<HANDLE>(stop_event_));
}

void FakeDiscord::serve() {
    HANDLE stop = static_cast<HANDLE>(stop_event_);
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE pipe = static_cast<HANDLE>(std::exchange(first_pipe_, nullptr));
    while (::WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
        if (pipe == INVALID_HANDLE_VALUE) {
            ::Sleep(20);
            pipe = create_pipe();
            continue;
        }
        OVERLAPPED io{};
        io.hEvent = event;
        ::ResetEvent(event);
        DWORD bytes = 0;
        bool connected = ::ConnectNamedPipe(pipe, &io) ? true
                         : ::GetLastError() == ERROR_PIPE_CONNECTED ? true
                         : ::GetLastError() == ERROR_IO_PENDING     ? finish(pipe, io, stop, bytes)
                                                                    : false;
        HANDLE next = INVALID_HANDLE_VALUE;
        if (connected) {
            next = create_pipe();
            std::string buffer;
            bool open = true;
            while (open) {
                char chunk[4096];
                ::ResetEvent(event);
                io = OVERLAPPED{};
                io.hEvent = event;
                bytes = 0;
                if (!::ReadFile(pipe, chunk, sizeof chunk, nullptr, &io) && ::GetLastError() != ERROR_IO_PENDING) break;
                if (!finish(pipe, io, stop, bytes) || bytes == 0) break;
                buffer.append(chunk, bytes);
                while (open) {
                    auto frame = services::discord::decode_frame(buffer);
                    if (!frame) break;
                    std::string reply;
                    open = respond(static_cast<std::uint32_t>(frame->op), frame->payload, reply);
                    if (open && !reply.empty()) {
                        ::ResetEvent(event);
                        io = OVERLAPPED{};
                        io.hEvent = event;
                        // A client that stops waiting may say goodbye and
                        // close before its answer is written: a failed write
                        // still reads what it sent.
                        if (::WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), nullptr, &io) ||
                            ::GetLastError() == ERROR_IO_PENDING) {
                            (void)finish(pipe, io, stop, bytes);
                        }
                    }
                }
            }
            ::DisconnectNamedPipe(pipe);
        }
        ::CloseHandle(pipe);
        pipe = next != INVALID_HANDLE_VALUE ? next : create_pipe();
    }
    if (pipe != INVALID_HANDLE_VALUE) ::CloseHandle(pipe);
    ::CloseHandle(event);
}

void FakeDiscord::handle(int) {}

}  // namespace vellora::testing
