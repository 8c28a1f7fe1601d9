#pragma once
// The byte stream under DevToolsClient: the launcher's two ends of the
// DevTools pipe, as C runtime descriptors. How to wait on them differs:
// POSIX polls the descriptors and a wake pipe (devtools_pipe_posix.cpp);
// Windows' anonymous pipes cannot be waited on, so blocking reads and
// writes run on threads of their own and are cancelled to stop
// (devtools_pipe_win.cpp). The protocol above it is the same everywhere.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::app::browser {

class DevToolsPipe {
public:
    struct Read {
        enum Kind {
            Data,     // `size` bytes arrived
            Idle,     // nothing within the wait
            Closed,   // the browser closed its end
            Failed,   // the system refused (`why`)
            Stopped,  // stop() was called
        } kind;
        std::size_t size = 0;
        std::string why;
    };

    // Takes both descriptors; they are closed with this object.
    static std::unique_ptr<DevToolsPipe> open(int to_browser, int from_browser);
    virtual ~DevToolsPipe() = default;

    // One reader: up to `capacity` bytes, waiting at most `wait` for them.
    virtual Read read(char* into, std::size_t capacity, std::chrono::milliseconds wait) = 0;
    // One writer at a time: all of `data` within `bound`, else false and why.
    virtual bool write(std::string_view data, std::chrono::milliseconds bound, std::string& why) = 0;
    // Any thread: a read under way returns Stopped, and so does every later one.
    virtual void stop() = 0;
};

}  // namespace vellora::app::browser
