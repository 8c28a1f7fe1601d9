#pragma once
// Child processes: started from an argument list (never through a shell),
// with an optional working directory and piped output. A child starts with
// its standard streams only: every other descriptor of the launcher (API
// connections, curl's internal sockets, log files) is closed in it before
// the program runs, whoever opened it and with whatever flags. Its standard
// input is the null device, never ours: `vellora-cli serve` reads its
// commands there, and a game reading the same pipe would take them.
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellora::platform {

struct SpawnOptions {
    std::string program;  // a path, or a bare name looked up on PATH
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_dir;
    bool pipe_stdout = false;
    bool pipe_stderr = false;
    bool discard_output = false;  // send stdout/stderr to /dev/null instead
    // Descriptors handed to the child: pass_fds[i] becomes descriptor 3 + i
    // there (a browser's DevTools pipe wants exactly 3 and 4); every other
    // descriptor is still closed. The parent's copies stay open. POSIX only
    // for now: the Windows start inherits the standard handles alone.
    std::vector<int> pass_fds;
    // Windows: the program opens a console window of its own, with its own
    // standard streams (the debug terminal). Elsewhere a terminal emulator
    // does that, so it is ignored.
    bool new_console = false;
};

struct ExitStatus {
    bool exited = false;  // normal exit (code valid) rather than a signal
    int code = 0;
    int signal = 0;
    bool success() const { return exited && code == 0; }
    // "exit code: 0" or "signal: 9".
    std::string describe() const;
};

class ChildProcess {
public:
    // Throws vellora::Error with the system's message when it cannot start.
    static std::unique_ptr<ChildProcess> spawn(const SpawnOptions& options);
    ~ChildProcess();  // closes pipes; never kills or reaps the process
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    // Hands over the read end of a pipe (-1 when not piped); the caller closes it.
    // On Windows too it is a C runtime descriptor (read, close).
    int take_stdout();
    int take_stderr();

    // nullopt while the process runs. Throws Error when it cannot be queried.
    std::optional<ExitStatus> try_wait();
    // Blocks until the process ends. Throws Error when waiting fails.
    ExitStatus wait();
    // Asks the process to end (SIGTERM; on Windows it is terminated with
    // exit code 1); false when that failed.
    bool terminate();

private:
    ChildProcess() = default;
    int pid_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    void* handle_ = nullptr;  // Windows: the process's HANDLE
    std::optional<ExitStatus> status_;
};

// Full path of an executable found on PATH, or nullopt.
std::optional<std::filesystem::path> find_in_path(const std::string& name);

// Runs a program to completion with a time limit, capturing both outputs.
// A stop request ends the wait like the time limit does (the program is
// killed and `timed_out` set). A program that does not start gives nullopt,
// and the system's reason ("No such file or directory") in `not_started`
// when given.
struct CapturedRun {
    ExitStatus status;
    std::string out;
    std::string err;
    bool timed_out = false;
};
std::optional<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                        int timeout_ms, std::stop_token stop = {}, std::string* not_started = nullptr);

}  // namespace vellora::platform
