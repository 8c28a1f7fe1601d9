#pragma once
// A DevTools protocol connection to a browser over two descriptors: JSON
// messages, each ended by a NUL byte, written to one and read from the
// other (--remote-debugging-pipe). Commands carry ids and get exactly one
// outcome: the answer, the protocol's error, or a connection error (the
// browser went away, sent something unreadable, or did not answer within the
// bound). Attached targets are addressed by session id (flatten mode).
//
// A reader thread owns the incoming side; answers and events are handed to
// callbacks on that thread, so whoever touches UI state posts onwards.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/browser/devtools_pipe.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace vellora::app::browser {

struct DevToolsEvent {
    std::string method;
    json params;
    std::string session;  // empty for the browser's own events
};

class DevToolsClient {
public:
    // Either the answer's result or the error that replaced it.
    using Reply = std::function<void(const json* result, const Error* error)>;
    using EventHandler = std::function<void(const DevToolsEvent&)>;
    // Called once when the connection breaks (not when this object closes it).
    using ClosedHandler = std::function<void(const Error&)>;

    // Takes both descriptors; `bound` is how long an answer (or writing a
    // command) may take.
    DevToolsClient(int to_browser, int from_browser,
                   std::chrono::milliseconds bound = std::chrono::seconds(10));
    ~DevToolsClient();
    DevToolsClient(const DevToolsClient&) = delete;
    DevToolsClient& operator=(const DevToolsClient&) = delete;

    // Starts the reader; handlers run on its thread.
    void start(EventHandler on_event, ClosedHandler on_closed);

    // Sends a command; `reply` (optional) runs on the reader thread. Never
    // throws: a failure to send reaches `reply` as an error.
    void send(const std::string& method, json params = json::object(), const std::string& session = {},
              Reply reply = nullptr);

    // Sends a command and waits for its result. Throws vellora::Error.
    json call(const std::string& method, json params = json::object(), const std::string& session = {});

    // Why the connection is closed, or nullopt while it is open.
    std::optional<Error> closed() const;

private:
    struct Pending {
        std::string method;
        Reply reply;
        std::chrono::steady_clock::time_point deadline;
    };

    void read_loop();
    void handle(std::string_view text);
    void expire_late();
    void fail_all(const Error& error, bool notify);

    std::unique_ptr<DevToolsPipe> pipe_;
    std::chrono::milliseconds bound_;

    mutable std::mutex mutex_;
    std::mutex write_mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Pending> pending_;
    std::optional<Error> closed_;
    EventHandler on_event_;
    ClosedHandler on_closed_;
    std::thread reader_;
};

}  // namespace vellora::app::browser
