#include "fake_discord.hpp"

// Unix sockets; the Windows pipe server is in fake_discord_windows.cpp, and
// the parts both share are at the end.
#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#endif

#include <cstring>
#include <stdexcept>

#include "services/discord/ipc.hpp"

namespace vellora::testing {

using services::discord::decode_frame;
using services::discord::encode_frame;
using services::discord::Opcode;

#ifndef _WIN32

FakeDiscord::FakeDiscord(const std::filesystem::path& folder) : path_(folder / "discord-ipc-0") {
    std::filesystem::create_directories(folder);
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 4) != 0) {
        throw std::runtime_error("fake discord cannot listen at " + path_.string());
    }
    thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
    std::filesystem::remove(path_);
}

void FakeDiscord::serve() {
    for (;;) {
        pollfd p{listen_fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (r <= 0) continue;
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        handle(fd);
        ::close(fd);
    }
}

void FakeDiscord::handle(int fd) {
    std::string buffer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (r <= 0) continue;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        while (auto frame = decode_frame(buffer)) {
            std::string reply;
            if (!respond(static_cast<std::uint32_t>(frame->op), frame->payload, reply)) return;
            // A client that stops waiting may say goodbye and close before
            // its answer is sent: a failed send still reads what it wrote.
            if (!reply.empty()) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
}

#endif

bool FakeDiscord::respond(std::uint32_t op, const std::string& text, std::string& reply) {
    json payload = json::parse(text, nullptr, false);
    std::string refused;
    {
        std::lock_guard lock(mutex_);
        frames_.push_back({op, payload});
        refused = refused_;
    }
    changed_.notify_all();
    if (op == static_cast<std::uint32_t>(Opcode::Handshake)) {
        reply = encode_frame(Opcode::Frame, json{{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", {{"v", 1}}}}.dump());
    } else if (op == static_cast<std::uint32_t>(Opcode::Frame)) {
        json answer{{"cmd", payload.value("cmd", "")}, {"nonce", payload.value("nonce", "")}, {"evt", nullptr}};
        const json activity = activity_of(payload);
        if (!refused.empty() && activity.is_object() && activity.value("details", "") == refused) {
            answer["evt"] = "ERROR";
            answer["data"] = {{"code", 4000}, {"message", "activity refused"}};
        }
        reply = encode_frame(Opcode::Frame, answer.dump());
    } else if (op == static_cast<std::uint32_t>(Opcode::Close)) {
        return false;
    }
    return true;
}

std::vector<json> FakeDiscord::commands() const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& f : frames_) {
        if (f.op == 1) out.push_back(f.payload);
    }
    return out;
}

std::vector<ReceivedFrame> FakeDiscord::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

bool FakeDiscord::wait_for(const std::function<bool(const std::vector<ReceivedFrame>&)>& pred,
                           std::chrono::seconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(frames_); });
}

void FakeDiscord::refuse_details(std::string details) {
    std::lock_guard lock(mutex_);
    refused_ = std::move(details);
}

json activity_of(const json& command) {
    const json* args = member(command, "args");
    if (!args) return nullptr;
    const json* activity = member(*args, "activity");
    return activity ? *activity : json(nullptr);
}

}  // namespace vellora::testing
