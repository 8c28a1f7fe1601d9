#pragma once
// Drives the real `vellora-cli` binary for black-box tests: one-shot
// `invoke` runs, and a `serve` session fed line by line whose answers,
// events and window lines are collected as they arrive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"

namespace vellora::testing {

using Env = std::map<std::string, std::string>;

struct InvokeResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `vellora-cli ARGS...` with the current environment plus `env`
// (an empty value unsets the variable) in `cwd` when given.
InvokeResult run_cli(const std::vector<std::string>& args, const Env& env = {},
                     const std::optional<std::string>& cwd = std::nullopt);

// Polls `condition` every `poll` until it holds or `limit` has passed;
// returns whether it held. For conditions over a session's lines and the
// world around it (the session's own wait_for holds its lock while it
// evaluates, so it cannot look at other lines).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll = std::chrono::milliseconds(10));

class ServeSession {
public:
    explicit ServeSession(const Env& env = {}, const std::optional<std::string>& cwd = std::nullopt);
    ~ServeSession();  // closes input and waits for the process

    // Sends {"id":ID,"cmd":CMD,"args":ARGS}.
    void send(int id, const std::string& cmd, const json& args = json::object());
    void send_raw(const std::string& line);
    // Waits for the answer line of `id`; throws on time-out.
    json answer(int id, std::chrono::seconds timeout = std::chrono::seconds(60));
    // send + answer.
    json call(int id, const std::string& cmd, const json& args = json::object(),
              std::chrono::seconds timeout = std::chrono::seconds(60));

    // Every line received so far (answers, events, window lines), in order.
    std::vector<json> lines() const;
    std::vector<json> events(const std::string& name) const;
    // Waits until `pred` holds for some received line.
    bool wait_for(const std::function<bool(const json&)>& pred, std::chrono::seconds timeout);

    // Ends input and returns the exit code.
    int finish(std::chrono::seconds timeout = std::chrono::seconds(60));
    int pid() const { return pid_; }
    // Ends the process at once, as SIGKILL does (TerminateProcess on Windows).
    void kill();
    std::string stderr_text() const;

private:
    void read_loop(int fd, bool is_stdout);

    int pid_ = -1;
#ifdef _WIN32
    void* process_ = nullptr;  // the process's HANDLE
#endif
    int in_fd_ = -1;
    std::thread out_reader_;
    std::thread err_reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<json> lines_;
    std::string stderr_;
    std::optional<int> exit_code_;
};

}  // namespace vellora::testing
