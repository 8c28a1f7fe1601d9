#pragma once
// A client for the Discord desktop client's local RPC interface: Unix
// sockets "discord-ipc-N" in the runtime and temporary folders (including
// those of the Flatpak and Snap packages) or, on Windows, the named pipes
// \\?\pipe\discord-ipc-N. Each frame is a little-endian op code, a
// little-endian length and that many bytes of JSON.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/local_connection.hpp"

namespace vellora::services::discord {

enum class Opcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct Frame {
    Opcode op = Opcode::Frame;
    std::string payload;
};

std::string encode_frame(Opcode op, const std::string& payload);
// Splits one frame off the front of `buffer`; nullopt while incomplete.
// Throws Error for a frame no client would send (an absurd length).
std::optional<Frame> decode_frame(std::string& buffer);

// Socket or pipe paths to try, in order: where Discord listens differs by
// system (ipc_posix.cpp, ipc_win.cpp). Reads the environment: call it on
// the thread that made the client, never on a worker.
std::vector<std::filesystem::path> discord_ipc_candidates();

struct IpcTimings {
    // How long one answer (READY, a command's reply) may take.
    std::chrono::milliseconds reply_timeout{5000};
};

class DiscordIpcClient {
public:
    // Tries `candidates` in order (see discord_ipc_candidates). A stop
    // request ends any wait for Discord soon after (Error).
    DiscordIpcClient(std::string client_id, std::vector<std::filesystem::path> candidates, IpcTimings timings = {},
                     std::stop_token stop = {});
    ~DiscordIpcClient();
    DiscordIpcClient(const DiscordIpcClient&) = delete;
    DiscordIpcClient& operator=(const DiscordIpcClient&) = delete;

    // Connects to the first candidate that accepts, sends the handshake and
    // waits for the READY dispatch. Throws Error.
    void connect();
    // SET_ACTIVITY with the activity object; throws Error when the reply is
    // an error or does not come.
    void set_activity(const json& activity);
    // SET_ACTIVITY without an activity.
    void clear_activity();
    // Sends the close frame and drops the connection; never throws.
    void close();

private:
    json command(json args);
    Frame read_frame();

    std::string client_id_;
    std::vector<std::filesystem::path> candidates_;
    IpcTimings timings_;
    std::stop_token stop_;
    std::unique_ptr<platform::LocalConnection> transport_;
    std::string buffer_;
    std::uint64_t nonce_ = 0;
};

}  // namespace vellora::services::discord
