// The fake Discord on Linux: a Unix socket, one client at a time.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "fake_discord.hpp"
#include "services/discord/ipc.hpp"

namespace vellora::testing {

using services::discord::decode_frame;

FakeDiscord::FakeDiscord(const std::filesystem::path& folder) : path_(folder / "discord-ipc-0") {
    std::filesystem::create_directories(folder);
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, and the copy below stops one byte short, so the path stays terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    // Listening starts before the thread does: a client may connect as soon as the constructor
    // returns and waits in the backlog until it is accepted.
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
    // Joined before the descriptor is closed, so the thread never polls a closed one.
    thread_.join();
    ::close(listen_fd_);
    std::filesystem::remove(path_);
}

void FakeDiscord::serve() {
    for (;;) {
        // The 100 ms limit makes the loop look at stopping_ regularly even when nobody connects.
        pollfd p{listen_fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 100);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if (r <= 0) continue;
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Served on this same thread, so a second client waits until the first has left.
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
        // Zero means that the client closed its end, with or without a goodbye.
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // One read may hold several frames or part of one: complete frames are answered in order,
        // and the rest stays in the buffer for the next read.
        while (auto frame = decode_frame(buffer)) {
            std::string reply;
            if (!respond(static_cast<std::uint32_t>(frame->op), frame->payload, reply)) return;
            // A client that stops waiting may say goodbye and close before
            // its answer is sent: a failed send still reads what it wrote.
            if (!reply.empty()) (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
}

}  // namespace vellora::testing
