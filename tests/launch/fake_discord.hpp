#pragma once
// A stand-in for the Discord desktop client: a Unix socket named
// discord-ipc-0 in a folder of the test's choosing (on Windows the named
// pipe \\.\pipe\discord-ipc-0, whatever the folder) that answers the
// handshake with READY and each command with a reply carrying its nonce,
// recording every frame it receives.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/json.hpp"

namespace vellora::testing {

struct ReceivedFrame {
    std::uint32_t op;
    json payload;
};

class FakeDiscord {
public:
    explicit FakeDiscord(const std::filesystem::path& folder);
    ~FakeDiscord();

    // Commands (op 1) received so far, in order.
    std::vector<json> commands() const;
    std::vector<ReceivedFrame> frames() const;
    bool wait_for(const std::function<bool(const std::vector<ReceivedFrame>&)>& pred,
                  std::chrono::seconds timeout = std::chrono::seconds(20)) const;

    // When set, SET_ACTIVITY commands whose activity has these details are
    // answered with an ERROR event.
    void refuse_details(std::string details);

private:
    void serve();
    void handle(int fd);
    // Records one frame and makes its answer (empty: none); false when the
    // client said goodbye.
    bool respond(std::uint32_t op, const std::string& payload, std::string& reply);

    std::filesystem::path path_;
    int listen_fd_ = -1;
#ifdef _WIN32
    void* stop_event_ = nullptr;  // set to end the pipe server
    void* first_pipe_ = nullptr;  // made before the constructor returns
#endif
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedFrame> frames_;
    std::string refused_;
    bool stopping_ = false;
};

// The activity object of a SET_ACTIVITY command (null when cleared).
json activity_of(const json& command);

}  // namespace vellora::testing
