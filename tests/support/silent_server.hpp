#pragma once
// A server on 127.0.0.1 that accepts connections and never answers: every
// request to it stalls until the client gives up. Counts what it accepted.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vellora::testing {

class SilentServer {
public:
    SilentServer();
    ~SilentServer();  // closes every connection
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path = "") const;
    unsigned accepted() const { return accepted_.load(); }

private:
    void run();

    std::intptr_t listener_ = -1;  // a descriptor, or a Windows SOCKET
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<unsigned> accepted_{0};
    std::vector<std::intptr_t> connections_;  // accept thread only, then the destructor
    std::thread thread_;
};

}  // namespace vellora::testing
