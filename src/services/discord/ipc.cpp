/*
 * Speaks Discord's local IPC protocol: frames of an eight-byte header and a JSON payload, sent
 * over a local connection. connect opens the first candidate that accepts and completes the
 * handshake, after which set_activity and clear_activity go through command, which sends a request
 * and waits for its reply. Incoming bytes gather in buffer_, and read_frame cuts them into frames
 * for both the handshake and the commands. The calls block and share the buffer, the transport and
 * the nonce counter without a lock, so one client must not be used from two threads at once.
 */
#include "services/discord/ipc.hpp"

#include "core/error.hpp"
#include "platform/local_connection.hpp"

namespace fs = std::filesystem;

namespace vellora::services::discord {

namespace {

// Far above any real message; a bigger length means the stream is not ours.
inline constexpr std::uint32_t kMaxFrameSize = 1u << 20;

void put_u32_le(std::string& out, std::uint32_t value) {
    // Lowest byte first whatever the machine's byte order: 258 becomes the bytes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint32_t get_u32_le(const std::string& in, std::size_t at) {
    std::uint32_t value = 0;
    // The step through unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise extend its sign over the higher bytes.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

}  // namespace

std::string encode_frame(Opcode op, const std::string& payload) {
    std::string out;
    out.reserve(8 + payload.size());
    put_u32_le(out, static_cast<std::uint32_t>(op));
    put_u32_le(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return out;
}

// Takes one whole frame off the front of the buffer, or leaves the buffer untouched and returns
// nothing while bytes are missing. With a length of 5 it needs 13 bytes; at 12 it waits, and at 20
// it leaves 7 for the next call.
std::optional<Frame> decode_frame(std::string& buffer) {
    if (buffer.size() < 8) return std::nullopt;
    const std::uint32_t op = get_u32_le(buffer, 0);
    const std::uint32_t length = get_u32_le(buffer, 4);
    // Checked before waiting for the payload, so a nonsense length fails at once instead of making
    // the caller gather up to 4 GiB.
    if (length > kMaxFrameSize) throw Error(fmt::format("invalid Discord frame length {}", length));
    if (buffer.size() < 8 + static_cast<std::size_t>(length)) return std::nullopt;
    Frame frame{static_cast<Opcode>(op), buffer.substr(8, length)};
    buffer.erase(0, 8 + static_cast<std::size_t>(length));
    return frame;
}

DiscordIpcClient::DiscordIpcClient(std::string client_id, std::vector<fs::path> candidates, IpcTimings timings,
                                   std::stop_token stop)
    : client_id_(std::move(client_id)), candidates_(std::move(candidates)), timings_(timings), stop_(std::move(stop)) {}

DiscordIpcClient::~DiscordIpcClient() { close(); }

// Returns the next frame that is not a ping; transport_ must be set. The reply timeout is armed
// once per call, so answering pings does not arm it again.
Frame DiscordIpcClient::read_frame() {
    transport_->expect_reply_within(timings_.reply_timeout);
    for (;;) {
        // The buffer is tried before reading, because one read may have brought several frames and
        // waiting for more bytes could then stall.
        if (auto frame = decode_frame(buffer_)) {
            if (frame->op == Opcode::Ping) {
                transport_->write_all(encode_frame(Opcode::Pong, frame->payload));
                continue;
            }
            return *frame;
        }
        auto bytes = transport_->read_some(stop_);
        // No value from read_some is taken as a stop request and leaves by exception, which also
        // ends the caller's wait.
        if (!bytes) throw Error("Discord presence is stopping");
        buffer_ += *bytes;
    }
}

namespace {

// Prefers the message inside "data", then one at the top level, then the caller's fallback.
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
        transport_ = platform::LocalConnection::open(candidate, timings_.reply_timeout, "Discord");
        if (transport_) break;
    }
    if (!transport_) throw Error("Discord is not running (no IPC socket accepted a connection)");
    // Bytes left from an earlier connection would be read as the start of the new stream and put
    // every later frame out of step.
    buffer_.clear();
    try {
        transport_->write_all(encode_frame(Opcode::Handshake, to_compact(json{{"v", 1}, {"client_id", client_id_}})));
        // Other messages are passed over until READY, ERROR or a close frame arrives.
        for (;;) {
            Frame frame = read_frame();
            json message = parse_payload(frame);
            if (frame.op == Opcode::Close) throw Error(fmt::format("Discord refused the handshake: {}", error_text(message, "closed")));
            const std::string* evt = string_member(message, "evt");
            if (evt && *evt == "READY") return;
            if (evt && *evt == "ERROR") throw Error(fmt::format("Discord refused the handshake: {}", error_text(message, "error")));
        }
    } catch (...) {
        // A failed handshake leaves the client disconnected, so command refuses to run until
        // connect succeeds.
        transport_.reset();
        throw;
    }
}

json DiscordIpcClient::command(json args) {
    if (!transport_) throw Error("not connected to Discord");
    // The process id and a rising counter make each request's nonce distinct within this client,
    // such as "4242-1" and then "4242-2".
    const std::string nonce = fmt::format("{}-{}", platform::current_process_id(), ++nonce_);
    json message{{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}};
    transport_->write_all(encode_frame(Opcode::Frame, to_compact(message)));
    for (;;) {
        Frame frame = read_frame();
        json reply = parse_payload(frame);
        if (frame.op == Opcode::Close) {
            // The transport is dropped before throwing, so close sends nothing more on it. An
            // ERROR reply below keeps the connection for further commands.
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
    command(json{{"pid", platform::current_process_id()}, {"activity", activity}});
}

// Sends the same command as set_activity but with no "activity" member, which is what clears it.
void DiscordIpcClient::clear_activity() { command(json{{"pid", platform::current_process_id()}}); }

void DiscordIpcClient::close() {
    if (!transport_) return;
    // The goodbye is best effort: the other side may be gone already, and the destructor calls
    // this, where an escaping exception would end the program.
    try {
        transport_->write_all(encode_frame(Opcode::Close, "{}"));
    } catch (...) {
    }
    transport_.reset();
}

}  // namespace vellora::services::discord
