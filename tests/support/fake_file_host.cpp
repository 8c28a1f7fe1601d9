/*
 * Keeps a table of files by path and answers GET requests for them, bending the answer according
 * to faults that a test sets beforehand. The fault setters only write counters and options into a
 * file's entry. serve reads them under mutex_ when a request arrives, uses up at most one of each
 * kind, and then sends the body after the lock is dropped. A path has to be added before a fault
 * can be set on it. One condition variable wakes both stalled and slowed transfers when the host
 * is released.
 */
#include "support/fake_file_host.hpp"

#include <fmt/format.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <thread>

#include "core/sha256.hpp"

namespace vellora::testing {

FakeFileHost::FakeFileHost() = default;

// Runs before any member is destroyed. Without it a stalled handler could stay in its wait for up
// to 30 seconds while the server is being taken down.
FakeFileHost::~FakeFileHost() { release_stalls(); }

void FakeFileHost::release_stalls() {
    {
        std::lock_guard lock(mutex_);
        // Never goes back to false, so stalls that begin later end at once and throttled transfers
        // stop pausing between pieces.
        released_ = true;
    }
    released_cv_.notify_all();
}

std::string FakeFileHost::sha256(const std::string& content) { return sha256_hex(content); }

// The caller must hold mutex_, and keep it for as long as it uses the returned reference. An
// unknown path throws, so a mistyped path in a test shows up at once.
FakeFileHost::File& FakeFileHost::file(const std::string& path) {
    auto it = files_.find(path);
    if (it == files_.end()) throw std::logic_error("no such file on the fake host: " + path);
    return it->second;
}

std::string FakeFileHost::add(const std::string& path, std::string content, const std::string& type) {
    {
        std::lock_guard lock(mutex_);
        File f;
        f.content = std::move(content);
        f.type = type;
        // Adding a path again replaces the whole entry, which also clears its faults, range mode
        // and throttling. The count in sent_ carries on.
        files_[path] = std::move(f);
    }
    // Registered after the entry is stored, so a request cannot arrive before its file. The
    // handler keeps the path and not the content, so later fault settings apply without a new
    // route.
    server_.on("GET", path, [this, path](const httplib::Request& req, httplib::Response& res) { serve(path, req, res); });
    return server_.url(path);
}

std::string FakeFileHost::add_json(const std::string& path, const json& document) {
    return add(path, document.dump(), "application/json");
}

void FakeFileHost::corrupt(const std::string& path, std::string wrong, int times) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    f.wrong = std::move(wrong);
    // serve counts down only positive values, so a negative one never runs out and 0 turns the
    // wrong content off.
    f.wrong_times = times;
}

void FakeFileHost::fail(const std::string& path, int times, int status) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    f.fail_times = times;
    f.fail_status = status;
}

void FakeFileHost::close_midway(const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    f.close_times = times;
    // Zero stands for half of the body. It has to be set again here because cut_after shares these
    // two fields, and the later of the two calls wins.
    f.close_after = 0;
}

void FakeFileHost::cut_after(const std::string& path, std::uint64_t bytes, int times) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    f.close_times = times;
    f.close_after = bytes;
}

void FakeFileHost::answer_ranges(const std::string& path, Ranges ranges) {
    std::lock_guard lock(mutex_);
    file(path).ranges = ranges;
}

void FakeFileHost::stall(const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    file(path).stall_times = times;
}

void FakeFileHost::throttle(const std::string& path, std::size_t chunk, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    // A chunk of 0 means no throttling, and the delay then has no effect.
    f.chunk = chunk;
    f.delay = delay;
}

std::uint64_t FakeFileHost::bytes_sent(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = sent_.find(path);
    return it == sent_.end() ? 0 : it->second;
}

namespace {

// N of "bytes=N-", the one range form the host answers.
std::optional<std::uint64_t> range_start(const httplib::Request& req) {
    if (!req.has_header("Range")) return std::nullopt;
    std::string value = req.get_header_value("Range");
    constexpr std::string_view prefix = "bytes=";
    // Turns away "bytes=5-9" and "bytes=-5", which do not end in a dash, and "bytes=-", which has
    // no number. The request is then treated as having no range.
    if (!value.starts_with(prefix) || !value.ends_with("-") || value.size() == prefix.size() + 1) return std::nullopt;
    std::uint64_t start = 0;
    const char* first = value.data() + prefix.size();
    const char* last = value.data() + value.size() - 1;
    auto [end, ec] = std::from_chars(first, last, start);
    // The number must fill everything between the prefix and the final dash. For "bytes=0-,5-"
    // parsing stops after the 0, so the header is ignored, as is a number too large for 64 bits.
    if (ec != std::errc() || end != last) return std::nullopt;
    return start;
}

}  // namespace

// Faults are tried in a fixed order: error status, wrong content, range, close, stall. An early
// return leaves the later counters alone, so with one failure and one cut set, the first request
// gets the error and the second is cut.
void FakeFileHost::serve(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    // cpp-httplib would cut every body to the request's range by itself; this
    // host answers ranges its own way (answer_ranges). The request object is
    // the server's own, not a constant.
    const_cast<httplib::Request&>(req).ranges.clear();
    enum class Mode { Normal, Close, Stall } mode = Mode::Normal;
    auto body = std::make_shared<std::string>();
    std::string type;
    std::size_t chunk = 0;
    std::chrono::milliseconds delay{0};
    std::uint64_t close_after = 0;
    int status = 200;
    {
        std::lock_guard lock(mutex_);
        auto& f = file(path);
        type = f.type;
        if (f.fail_times > 0) {
            --f.fail_times;
            res.status = f.fail_status;
            res.set_content("", "text/plain");
            return;
        }
        if (f.wrong_times != 0) {
            if (f.wrong_times > 0) --f.wrong_times;
            *body = f.wrong;
        } else {
            *body = f.content;
        }
        // The range is measured against the body chosen above, so a wrong body of another length
        // also changes the sizes reported and the point where 416 begins.
        if (auto start = range_start(req); start && f.ranges != Ranges::ignored) {
            const std::uint64_t size = body->size();
            if (f.ranges == Ranges::unsatisfiable || *start >= size) {
                res.status = 416;
                res.set_header("Content-Range", fmt::format("bytes */{}", size));
                res.set_content("", "text/plain");
                return;
            }
            status = 206;
            if (f.ranges == Ranges::wrong_range) {
                res.set_header("Content-Range", fmt::format("bytes 0-{}/{}", size - 1, size));
            } else {
                // With 10 bytes and "bytes=4-" the label is "bytes 4-9/10" and 6 bytes remain. A
                // cut below then counts from byte 4 of the file.
                res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", *start, size - 1, size));
                body->erase(0, *start);
            }
        }
        if (f.close_times > 0) {
            --f.close_times;
            mode = Mode::Close;
            close_after = f.close_after;
        } else if (f.stall_times > 0) {
            --f.stall_times;
            mode = Mode::Stall;
        }
        chunk = f.chunk;
        delay = f.delay;
    }
    res.status = status;
    // Only a plain answer takes this path. It is counted in full when handed to the library, while
    // the provider below counts piece by piece.
    if (mode == Mode::Normal && chunk == 0) {
        res.set_content(*body, type);
        std::lock_guard lock(mutex_);
        sent_[path] += body->size();
        return;
    }
    // A stall sends the head and no byte of the body; a closed connection
    // sends part of it first (half unless told how much).
    std::size_t cut = mode == Mode::Stall   ? 0
                      : close_after > 0     ? static_cast<std::size_t>(std::min<std::uint64_t>(close_after, body->size()))
                                            : body->size() / 2;
    // The full size is announced even when less will be sent, so the client can tell that the body
    // is unfinished. The shared pointer keeps the bytes alive after serve has returned.
    res.set_content_provider(
        body->size(), type,
        [this, path, body, mode, chunk, delay, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (mode != Mode::Normal) {
                // The first call sends everything up to the cut. The next one starts at the cut
                // and falls through to the stall or the close.
                if (offset < cut) {
                    if (!sink.write(body->data() + offset, cut - offset)) return false;
                    std::lock_guard lock(mutex_);
                    sent_[path] += cut - offset;
                    return true;
                }
                if (mode == Mode::Stall) {
                    std::unique_lock lock(mutex_);
                    // Waiting gives up mutex_, so other requests and release_stalls can go on
                    // meanwhile.
                    released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
                }
                return false;  // closes the connection with the body unfinished
            }
            // The last piece may be shorter: 10 bytes in chunks of 4 go out as 4, 4 and 2.
            std::size_t n = std::min(chunk, length);
            if (!sink.write(body->data() + offset, n)) return false;
            std::unique_lock lock(mutex_);
            sent_[path] += n;
            // A wait rather than a sleep, so that release_stalls can end the pause early.
            released_cv_.wait_for(lock, delay, [this] { return released_; });
            return true;
        });
}

}  // namespace vellora::testing
