/*
 * Listens on a loopback port picked by the system and lets one background thread accept
 * connections and park them unanswered. The constructor finishes the socket before starting the
 * thread, and the thread polls a stop flag between short waits. The platform helpers below give
 * both socket interfaces the same integer handles, with negative meaning failure.
 */
#include "support/silent_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace vellora::testing {
namespace {

#ifdef _WIN32
using socklen_t = int;
void close_socket(std::intptr_t s) { ::closesocket(static_cast<SOCKET>(s)); }
int wait_readable(std::intptr_t s, int timeout_ms) {
    WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, timeout_ms);
}
std::intptr_t accept_one(std::intptr_t s) {
    // INVALID_SOCKET is unsigned, so it is turned into -1 for run's negative check.
    SOCKET c = ::accept(static_cast<SOCKET>(s), nullptr, nullptr);
    return c == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(c);
}
#else
void close_socket(std::intptr_t s) { ::close(static_cast<int>(s)); }
int wait_readable(std::intptr_t s, int timeout_ms) {
    pollfd p{static_cast<int>(s), POLLIN, 0};
    return ::poll(&p, 1, timeout_ms);
}
std::intptr_t accept_one(std::intptr_t s) { return ::accept4(static_cast<int>(s), nullptr, nullptr, SOCK_CLOEXEC); }
#endif

}  // namespace

SilentServer::SilentServer() {
#ifdef _WIN32
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    listener_ = s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
#else
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    if (listener_ < 0) throw std::runtime_error("socket failed");
    // The port stays zero, which asks the system for a free one; getsockname then reads back the
    // number that url needs.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close_socket(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
    // The thread must be joined before the sockets close, since it uses them and fills
    // connections_ without a lock.
    stopping_ = true;
    thread_.join();
    for (auto fd : connections_) close_socket(fd);
    close_socket(listener_);
}

std::string SilentServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void SilentServer::run() {
    while (!stopping_) {
        // The 50 ms limit lets the loop see stopping_ even when nobody connects.
        if (wait_readable(listener_, 50) <= 0) continue;
        auto fd = accept_one(listener_);
        if (fd < 0) continue;
        connections_.push_back(fd);  // held open, never read from or written to
        ++accepted_;
    }
}

}  // namespace vellora::testing
