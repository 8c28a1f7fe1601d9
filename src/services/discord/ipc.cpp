#include "services/discord/ipc.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vellora::services::discord {

namespace {

// Far above any real message; a bigger length means the stream is not ours.
inline constexpr std::uint32_t kMaxFrameSize = 1u << 20;

void put_u32_le(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint32_t get_u32_le(const std::string& in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

std::int64_t process_id() {
#ifdef _WIN32
    return static_cast<std::int64_t>(GetCurrentProcessId());
#else
    return static_cast<std::int64_t>(::getpid());
#endif
}

}  // namespace

// One connected socket or pipe.
class IpcTransport {
public:
#ifdef _WIN32
    explicit IpcTransport(HANDLE pipe) : pipe_(pipe) {}
    ~IpcTransport() { CloseHandle(pipe_); }

    static std::unique_ptr<IpcTransport> open(const fs::path& path, std::chrono::milliseconds) {
        HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<IpcTransport>(pipe);
    }
    void write_all(const std::string& bytes) {
        DWORD written = 0;
        if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            throw Error("failed to write to Discord").caused_by("WriteFile failed");
        }
    }
    // Blocking read; the pipe carries no time-out of its own, nor a stop.
    std::string read_some(const std::stop_token&) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            throw Error("connection closed by Discord");
        }
        return std::string(buffer, got);
    }

    void expect_reply_within(std::chrono::milliseconds) {}

private:
    HANDLE pipe_;
#else
    explicit IpcTransport(int fd) : fd_(fd) {}
    ~IpcTransport() { ::close(fd_); }

    static std::unique_ptr<IpcTransport> open(const fs::path& path, std::chrono::milliseconds timeout) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        if (text.size() >= sizeof address.sun_path) return nullptr;
        std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return nullptr;
        }
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return std::make_unique<IpcTransport>(fd);
    }
    void write_all(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Error("failed to write to Discord").caused_by(std::strerror(errno));
            sent += static_cast<std::size_t>(n);
        }
    }
    // Waits in short slices so that a stop request ends the wait soon.
    std::string read_some(const std::stop_token& stop) {
        constexpr int kSliceMs = 100;
        char buffer[4096];
        for (;;) {
            if (stop.stop_requested()) throw Error("Discord presence is stopping");
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, kSliceMs);
            if (ready < 0 && errno != EINTR) throw Error("failed to read from Discord").caused_by(std::strerror(errno));
            if (ready <= 0) {
                if (std::chrono::steady_clock::now() >= deadline_) throw Error("Discord did not answer in time");
                continue;
            }
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) throw Error("Discord did not answer in time");
            if (n < 0) throw Error("failed to read from Discord").caused_by(std::strerror(errno));
            if (n == 0) throw Error("connection closed by Discord");
            return std::string(buffer, static_cast<std::size_t>(n));
        }
    }

    void expect_reply_within(std::chrono::milliseconds limit) { deadline_ = std::chrono::steady_clock::now() + limit; }

private:
    int fd_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
#endif
};

std::string encode_frame(Opcode op, const std::string& payload) {
    std::string out;
    out.reserve(8 + payload.size());
    put_u32_le(out, static_cast<std::uint32_t>(op));
    put_u32_le(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return out;
}

std::optional<Frame> decode_frame(std::string& buffer) {
    if (buffer.size() < 8) return std::nullopt;
    const std::uint32_t op = get_u32_le(buffer, 0);
    const std::uint32_t length = get_u32_le(buffer, 4);
    if (length > kMaxFrameSize) throw Error(fmt::format("invalid Discord frame length {}", length));
    if (buffer.size() < 8 + static_cast<std::size_t>(length)) return std::nullopt;
    Frame frame{static_cast<Opcode>(op), buffer.substr(8, length)};
    buffer.erase(0, 8 + static_cast<std::size_t>(length));
    return frame;
}

std::vector<fs::path> discord_ipc_candidates() {
    std::vector<fs::path> out;
#ifdef _WIN32
    for (int i = 0; i < 10; ++i) out.emplace_back("\\\\?\\pipe\\discord-ipc-" + std::to_string(i));
#else
    std::vector<fs::path> bases;
    for (const char* key : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(key);
        if (value && *value) bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");
    std::vector<fs::path> folders;
    for (const auto& base : bases) {
        for (const char* sub : {"", "app/com.discordapp.Discord", "snap.discord", ".flatpak/com.discordapp.Discord/xdg-run"}) {
            fs::path folder = *sub ? base / sub : base;
            bool seen = false;
            for (const auto& f : folders) seen = seen || f == folder;
            if (!seen) folders.push_back(folder);
        }
    }
    for (int i = 0; i < 10; ++i) {
        for (const auto& folder : folders) out.push_back(folder / ("discord-ipc-" + std::to_string(i)));
    }
#endif
    return out;
}

DiscordIpcClient::DiscordIpcClient(std::string client_id, std::vector<fs::path> candidates, IpcTimings timings,
                                   std::stop_token stop)
    : client_id_(std::move(client_id)), candidates_(std::move(candidates)), timings_(timings), stop_(std::move(stop)) {}

DiscordIpcClient::~DiscordIpcClient() { close(); }

Frame DiscordIpcClient::read_frame() {
    transport_->expect_reply_within(timings_.reply_timeout);
    for (;;) {
        if (auto frame = decode_frame(buffer_)) {
            if (frame->op == Opcode::Ping) {
                transport_->write_all(encode_frame(Opcode::Pong, frame->payload));
                continue;
            }
            return *frame;
        }
        buffer_ += transport_->read_some(stop_);
    }
}

namespace {

std::string error_text(const json& message, const char* fallback) {
    if (const json* data = member(message, "data")) {
        if (const std::string* text = string_member(*data, "message")) return *text;
    }
    if (const std::string* text = string_member(message, "message")) return *text;
    return fallback;
}

json parse_payload(const Frame& frame) {
    try {
        return parse_json(frame.payload);
    } catch (const std::exception&) {
        throw Error("Discord sent a message that is not JSON");
    }
}

}  // namespace

void DiscordIpcClient::connect() {
    close();
    for (const auto& candidate : candidates_) {
        transport_ = IpcTransport::open(candidate, timings_.reply_timeout);
        if (transport_) break;
    }
    if (!transport_) throw Error("Discord is not running (no IPC socket accepted a connection)");
    buffer_.clear();
    try {
        transport_->write_all(encode_frame(Opcode::Handshake, to_compact(json{{"v", 1}, {"client_id", client_id_}})));
        for (;;) {
            Frame frame = read_frame();
            json message = parse_payload(frame);
            if (frame.op == Opcode::Close) throw Error(fmt::format("Discord refused the handshake: {}", error_text(message, "closed")));
            const std::string* evt = string_member(message, "evt");
            if (evt && *evt == "READY") return;
            if (evt && *evt == "ERROR") throw Error(fmt::format("Discord refused the handshake: {}", error_text(message, "error")));
        }
    } catch (...) {
        transport_.reset();
        throw;
    }
}

json DiscordIpcClient::command(json args) {
    if (!transport_) throw Error("not connected to Discord");
    const std::string nonce = fmt::format("{}-{}", process_id(), ++nonce_);
    json message{{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}};
    transport_->write_all(encode_frame(Opcode::Frame, to_compact(message)));
    for (;;) {
        Frame frame = read_frame();
        json reply = parse_payload(frame);
        if (frame.op == Opcode::Close) {
            transport_.reset();
            throw Error(fmt::format("Discord closed the connection: {}", error_text(reply, "closed")));
        }
        const std::string* reply_nonce = string_member(reply, "nonce");
        if (!reply_nonce || *reply_nonce != nonce) continue;  // an event or an older reply
        const std::string* evt = string_member(reply, "evt");
        if (evt && *evt == "ERROR") throw Error(error_text(reply, "Discord reported an error"));
        return reply;
    }
}

void DiscordIpcClient::set_activity(const json& activity) {
    command(json{{"pid", process_id()}, {"activity", activity}});
}

void DiscordIpcClient::clear_activity() { command(json{{"pid", process_id()}}); }

void DiscordIpcClient::close() {
    if (!transport_) return;
    try {
        transport_->write_all(encode_frame(Opcode::Close, "{}"));
    } catch (...) {
    }
    transport_.reset();
}

}  // namespace vellora::services::discord
