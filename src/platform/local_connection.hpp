#pragma once
// A connection to a program on the same machine over its local endpoint: a
// Unix socket on Linux (local_connection_posix.cpp), a named pipe on Windows
// (local_connection_win.cpp). Errors name the peer ("connection closed by
// Discord").
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vellora::platform {

class LocalConnection {
public:
    // Connects to `path`; nullptr when nothing there accepts. On Linux every
    // send and receive is limited to `timeout`.
    static std::unique_ptr<LocalConnection> open(const std::filesystem::path& path, std::chrono::milliseconds timeout,
                                                 std::string peer);
    virtual ~LocalConnection() = default;

    // Throws vellora::Error ("failed to write to <peer>").
    virtual void write_all(const std::string& bytes) = 0;
    // The next bytes that arrive; nullopt once `stop` is requested. Throws
    // vellora::Error when the peer closes ("connection closed by <peer>"),
    // fails, or sends nothing by the deadline ("<peer> did not answer in
    // time"). A Windows pipe read blocks: it notices neither.
    virtual std::optional<std::string> read_some(const std::stop_token& stop) = 0;
    // The deadline for the next answer.
    virtual void expect_reply_within(std::chrono::milliseconds limit) = 0;
};

// This process's id, as peers know it.
std::int64_t current_process_id();

}  // namespace vellora::platform
