#include "support/fake_file_host.hpp"

#include <memory>
#include <stdexcept>
#include <thread>

#include "core/sha256.hpp"

namespace vellora::testing {

FakeFileHost::FakeFileHost() = default;

FakeFileHost::~FakeFileHost() { release_stalls(); }

void FakeFileHost::release_stalls() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    released_cv_.notify_all();
}

std::string FakeFileHost::sha256(const std::string& content) { return sha256_hex(content); }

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
        files_[path] = std::move(f);
    }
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
    file(path).close_times = times;
}

void FakeFileHost::stall(const std::string& path, int times) {
    std::lock_guard lock(mutex_);
    file(path).stall_times = times;
}

void FakeFileHost::throttle(const std::string& path, std::size_t chunk, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    auto& f = file(path);
    f.chunk = chunk;
    f.delay = delay;
}

std::uint64_t FakeFileHost::bytes_sent(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = sent_.find(path);
    return it == sent_.end() ? 0 : it->second;
}

void FakeFileHost::serve(const std::string& path, const httplib::Request&, httplib::Response& res) {
    enum class Mode { Normal, Close, Stall } mode = Mode::Normal;
    auto body = std::make_shared<std::string>();
    std::string type;
    std::size_t chunk = 0;
    std::chrono::milliseconds delay{0};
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
        if (f.close_times > 0) {
            --f.close_times;
            mode = Mode::Close;
        } else if (f.stall_times > 0) {
            --f.stall_times;
            mode = Mode::Stall;
        }
        chunk = f.chunk;
        delay = f.delay;
    }
    if (mode == Mode::Normal && chunk == 0) {
        res.status = 200;
        res.set_content(*body, type);
        std::lock_guard lock(mutex_);
        sent_[path] += body->size();
        return;
    }
    res.status = 200;
    res.set_content_provider(
        body->size(), type,
        [this, path, body, mode, chunk, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (mode != Mode::Normal) {
                // A stall sends the head and no byte of the body; a closed
                // connection sends half of it first.
                std::size_t half = mode == Mode::Stall ? 0 : body->size() / 2;
                if (offset < half) {
                    sink.write(body->data() + offset, half - offset);
                    return true;
                }
                if (mode == Mode::Stall) {
                    std::unique_lock lock(mutex_);
                    released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
                }
                return false;  // closes the connection with the body unfinished
            }
            std::size_t n = std::min(chunk, length);
            if (!sink.write(body->data() + offset, n)) return false;
            std::unique_lock lock(mutex_);
            sent_[path] += n;
            released_cv_.wait_for(lock, delay, [this] { return released_; });
            return true;
        });
}

}  // namespace vellora::testing
