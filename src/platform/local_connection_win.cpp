/*
 * Talks to a local server over a named pipe, with the same interface as the socket version.
 * LocalConnection::open opens an existing pipe for both directions, and the PipeConnection then
 * owns the handle until its destructor closes it. Reads and writes are synchronous, so each call
 * holds its thread until the system completes it.
 */
#include <windows.h>

#include "core/error.hpp"
#include "platform/local_connection.hpp"

namespace vellora::platform {
namespace {

class PipeConnection : public LocalConnection {
public:
    PipeConnection(HANDLE pipe, std::string peer) : pipe_(pipe), peer_(std::move(peer)) {}
    ~PipeConnection() override { CloseHandle(pipe_); }

    void write_all(const std::string& bytes) override {
        DWORD written = 0;
        // A short write counts as a failure: there is no loop that sends the rest.
        if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            throw Error("failed to write to " + peer_).caused_by("WriteFile failed");
        }
    }

    // Blocking read; the pipe carries no time-out of its own, nor a stop.
    std::optional<std::string> read_some(const std::stop_token&) override {
        char buffer[4096];
        DWORD got = 0;
        // One call returns at most 4096 bytes, so a longer reply takes several calls and the
        // caller joins them.
        if (!ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            throw Error("connection closed by " + peer_);
        }
        return std::string(buffer, got);
    }

    void expect_reply_within(std::chrono::milliseconds) override {}

private:
    HANDLE pipe_;
    std::string peer_;
};

}  // namespace

std::unique_ptr<LocalConnection> LocalConnection::open(const std::filesystem::path& path, std::chrono::milliseconds,
                                                       std::string peer) {
    HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null, so a plain null test
    // would let a failed open through.
    if (pipe == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<PipeConnection>(pipe, std::move(peer));
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

}  // namespace vellora::platform
