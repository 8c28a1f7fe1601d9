#pragma once
// A file host for install tests, built on FakeServer: serves files and JSON
// documents by path and can misbehave per path a given number of times
// (wrong content, error statuses, connections closed mid-body, stalls) or
// always (slow transfers, wrong answers to ranges).
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace vellora::testing {

class FakeFileHost {
public:
    FakeFileHost();
    ~FakeFileHost();  // releases stalled transfers before the server stops
    FakeFileHost(const FakeFileHost&) = delete;
    FakeFileHost& operator=(const FakeFileHost&) = delete;

    FakeServer& server() { return server_; }
    std::string url(const std::string& path) const { return server_.url(path); }

    // Serves `content` at `path` and returns its URL.
    std::string add(const std::string& path, std::string content, const std::string& type = "application/octet-stream");
    std::string add_json(const std::string& path, const json& document);

    // Answers with `wrong` instead of the real content (`times` < 0: always).
    void corrupt(const std::string& path, std::string wrong, int times = -1);
    // The next `times` requests answer `status` with an empty body.
    void fail(const std::string& path, int times, int status = 500);
    // The next `times` requests send half of the body, then close.
    void close_midway(const std::string& path, int times);
    // The next `times` requests send the first `bytes` bytes of their body
    // (of the part a range asked for), then close.
    void cut_after(const std::string& path, std::uint64_t bytes, int times);
    // The next `times` requests send the head but no body, then hang until
    // the host is destroyed or `release_stalls` is called.
    void stall(const std::string& path, int times);
    void release_stalls();
    // Every request sends the body in `chunk`-byte pieces, `delay` apart.
    void throttle(const std::string& path, std::size_t chunk, std::chrono::milliseconds delay);

    // How a request with "Range: bytes=N-" is answered (other range forms
    // are ignored).
    enum class Ranges {
        honoured,           // 206 with "Content-Range: bytes N-(size-1)/size"; 416 when N >= size
        ignored,            // 200 with the whole body
        wrong_range,        // 206 with the whole body, labelled "bytes 0-(size-1)/size"
        unsatisfiable,      // 416 "bytes */size" whatever N is
    };
    void answer_ranges(const std::string& path, Ranges ranges);

    std::size_t count(const std::string& path) const { return server_.count(path); }
    // Bytes of `path`'s bodies handed to the network so far, every request
    // together (for picking a moment in the middle of a transfer).
    std::uint64_t bytes_sent(const std::string& path);

    static std::string sha256(const std::string& content);

private:
    struct File {
        std::string content;
        std::string type;
        std::string wrong;
        int wrong_times = 0;
        int fail_times = 0;
        int fail_status = 500;
        int close_times = 0;
        std::uint64_t close_after = 0;  // 0: half of the body
        Ranges ranges = Ranges::honoured;
        int stall_times = 0;
        std::size_t chunk = 0;
        std::chrono::milliseconds delay{0};
    };
    void serve(const std::string& path, const httplib::Request& req, httplib::Response& res);
    File& file(const std::string& path);

    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::map<std::string, File> files_;
    std::map<std::string, std::uint64_t> sent_;
    FakeServer server_;
};

}  // namespace vellora::testing
