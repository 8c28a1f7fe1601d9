#pragma once
// Where a file may come from, and how its hosts fare during one install.
// A file's own address is tried first, then each mirror of the client
// (config/mirrors.hpp) in order: any host will do, since every file is
// checked by its SHA-256 before it is used.
//
// A host that keeps failing is set aside for the rest of the install: it is
// tried only after the others. A host that has not answered yet gets a short
// first-byte limit instead of the stall limit, so one that accepts and then
// sends nothing costs seconds, not the stall limit per file.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config/mirrors.hpp"
#include "core/error.hpp"

namespace vellora::services::http {

struct FileSource {
    std::string url;
    // How the host is named in messages and the log: "https://files.example"
    // for a file's own host, the base for a mirror.
    std::string host;
    bool mirror = false;
};

// The file's own address, then each mirror: its base followed by the
// address's path and query, or for the objects layout
// "<base>/objects/<2 hex>/<sha256>" (left out when `sha256` is not a
// SHA-256 in hex).
std::vector<FileSource> file_sources(const std::string& url, const std::string& sha256,
                                     const std::vector<config::FileMirror>& mirrors);

// Why each host failed to deliver one file, for the error once none did.
class HostFailures {
public:
    void add(const std::string& host, const Error& error);
    std::size_t size() const { return reasons_.size(); }
    void clear() { reasons_.clear(); }
    // "<what> from any host: <host> (<reason>); <host> (<reason>)", of the
    // kind of the last failure.
    Error error(std::string_view what) const;

private:
    std::vector<std::string> reasons_;
    ErrorKind kind_ = ErrorKind::internal;
};

class FileHosts {
public:
    // Failures in a row that set a host aside; a stall sets it aside at once.
    static constexpr unsigned kSetAsideAfter = 3;

    explicit FileHosts(std::vector<config::FileMirror> mirrors);

    // file_sources, the hosts set aside moved after the others.
    std::vector<FileSource> sources(const std::string& url, const std::string& sha256) const;

    // The stall limit of a transfer from `host`: `first_byte` (when shorter)
    // until the host has answered once, `stall` from then on.
    std::chrono::milliseconds stall_limit(const std::string& host, std::chrono::milliseconds stall,
                                          std::chrono::milliseconds first_byte) const;

    // The host answered with a successful head.
    void answered(const std::string& host);
    // A file of `bytes` came from the host, verified.
    void served(const std::string& host, std::uint64_t bytes);
    // A transfer from the host failed; true when this set it aside.
    bool failed(const std::string& host, bool stalled);
    bool set_aside(const std::string& host) const;

    // Registers a transfer from `host`, to be stopped when a stall sets the
    // host aside while the file has mirrors to move to; returns its number
    // for `finished`.
    std::uint64_t started(const std::string& host, std::stop_source transfer);
    void finished(std::uint64_t transfer);

    // One log line per host used: files and bytes served, failures, and
    // whether it was set aside. `what` names the install or the download.
    void log_served(std::string_view what) const;

private:
    struct Host {
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
        unsigned failures = 0;
        unsigned failures_in_a_row = 0;
        bool answered = false;
        bool set_aside = false;
    };

    struct Transfer {
        std::string host;
        std::stop_source stop;
    };

    std::vector<config::FileMirror> mirrors_;
    mutable std::mutex mutex_;
    std::map<std::string, Host> hosts_;
    std::map<std::uint64_t, Transfer> transfers_;
    std::uint64_t next_transfer_ = 0;
};

// One transfer from a host, under the caller's stop token and stopped as
// well when its host is set aside after a stall: the work moves away from
// the stalled host at once instead of waiting out each transfer's limit.
class HostTransfer {
public:
    HostTransfer(FileHosts& hosts, const std::string& host, const std::stop_token& outer);
    ~HostTransfer();
    HostTransfer(const HostTransfer&) = delete;
    HostTransfer& operator=(const HostTransfer&) = delete;

    std::stop_token token() const { return stop_.get_token(); }
    // Stopped because the host was set aside, not by the caller.
    bool moved_away() const { return stop_.stop_requested() && !outer_.stop_requested(); }

private:
    struct Forward {
        std::stop_source stop;
        void operator()() const { stop.request_stop(); }
    };

    FileHosts& hosts_;
    std::stop_token outer_;
    std::stop_source stop_;
    std::stop_callback<Forward> forward_;
    std::uint64_t number_;
};

}  // namespace vellora::services::http
