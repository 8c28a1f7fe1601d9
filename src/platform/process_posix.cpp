/*
 * Starts children with posix_spawnp, collects their exit status and captures their output. spawn
 * prepares descriptors in the parent, queues the steps the child performs before the program runs,
 * and returns a ChildProcess holding the pid and the pipes' read ends. Taking a read end moves its
 * ownership to the caller. The first successful wait reaps the child and stores the status, which
 * later calls to try_wait, wait and terminate rely on. run_captured builds on these: it spawns,
 * drains both pipes, kills the child on a time-out or stop, and then waits.
 */
#include "platform/process.hpp"

// Child processes on POSIX systems: posix_spawn; Windows is in process_win.cpp.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/error.hpp"

extern char** environ;

namespace vellora::platform {
namespace {

// A status that is neither an exit nor a signal leaves the defaults, so success() is false for it.
ExitStatus from_wait_status(int status) {
    ExitStatus s;
    if (WIFEXITED(status)) {
        s.exited = true;
        s.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        s.signal = WTERMSIG(status);
    }
    return s;
}

}  // namespace

}  // namespace vellora::platform

namespace vellora::platform {

std::unique_ptr<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Skips entries of -1, so it can run at any stage of the setup, with either pipe not yet made
    // or partly closed.
    auto close_all = [&] {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            if (fd >= 0) ::close(fd);
        }
    };
    if (options.pipe_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw Error(std::strerror(errno));
    if (options.pipe_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        close_all();
        throw Error(std::strerror(e));
    }

    // A passed descriptor numbered inside the target range would be
    // overwritten by an earlier dup2: such ones go through a copy above it.
    const int first_free = 3 + static_cast<int>(options.pass_fds.size());
    std::vector<int> passed = options.pass_fds;
    std::vector<int> moved;
    for (int& fd : passed) {
        // Without the copies, passing {4, 3} would go wrong: the first dup2 puts 4 onto 3, and the
        // second would then read the replaced 3. Here first_free is 5, so both are first
        // duplicated to numbers from 5 up.
        if (fd >= first_free) continue;
        int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, first_free);
        if (copy < 0) {
            int e = errno;
            for (int m : moved) ::close(m);
            close_all();
            throw Error(std::strerror(e));
        }
        moved.push_back(copy);
        fd = copy;
    }

    posix_spawn_file_actions_t actions;
    // The child performs these actions in the order they are added, so each one sees the
    // descriptors as the earlier ones left them.
    posix_spawn_file_actions_init(&actions);
    // Our standard input may carry someone's commands (`vellora-cli serve`
    // reads them there): a child never shares it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    for (std::size_t i = 0; i < passed.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, passed[i], 3 + static_cast<int>(i));
    }
    if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    if (options.pipe_stderr) posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    if (options.discard_output) {
        if (!options.pipe_stdout) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (!options.pipe_stderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The directory changes before the program is executed, so a relative program path containing
    // a slash is resolved against working_dir.
    if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
    // Last, after the dup2s above: descriptors above the passed ones are
    // closed in the child (glibc does it between fork and exec,
    // async-signal-safely).
    posix_spawn_file_actions_addclosefrom_np(&actions, first_free);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two signal sets take effect only when these flags are set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    // The array borrows the strings inside options and does not copy them; they need to live only
    // until posix_spawnp returns. The program as given becomes the child's argv[0], and the null
    // pointer below ends the list.
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, options.program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int m : moved) ::close(m);
    // The parent must drop its write ends, or a reader would never see the end of the output.
    // Setting them to -1 keeps close_all from closing the same number twice.
    if (out_pipe[1] >= 0) ::close(out_pipe[1]), out_pipe[1] = -1;
    if (err_pipe[1] >= 0) ::close(err_pipe[1]), err_pipe[1] = -1;
    // posix_spawnp returns the error number instead of setting errno, so the message comes from
    // rc.
    if (rc != 0) {
        close_all();
        throw Error(std::strerror(rc));
    }
    // The constructor is private, so std::make_unique could not call it; this member function can.
    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->stdout_fd_ = out_pipe[0];
    child->stderr_fd_ = err_pipe[0];
    return child;
}

ChildProcess::~ChildProcess() {
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

// Ownership moves to the caller: the field becomes -1, so the destructor leaves the descriptor
// open and a second call returns -1.
int ChildProcess::take_stdout() {
    int fd = stdout_fd_;
    stdout_fd_ = -1;
    return fd;
}

int ChildProcess::take_stderr() {
    int fd = stderr_fd_;
    stderr_fd_ = -1;
    return fd;
}

std::optional<ExitStatus> ChildProcess::try_wait() {
    // waitpid can collect a child only once. Asking again after that would fail, so the stored
    // status answers instead.
    if (status_) return status_;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return std::nullopt;
    if (r < 0) throw Error(std::strerror(errno));
    status_ = from_wait_status(status);
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    int status = 0;
    while (true) {
        pid_t r = ::waitpid(pid_, &status, 0);
        if (r == pid_) break;
        // A signal handled by this process can interrupt the wait without the child having ended,
        // so the wait is repeated.
        if (r < 0 && errno == EINTR) continue;
        throw Error(std::strerror(errno));
    }
    status_ = from_wait_status(status);
    return *status_;
}

bool ChildProcess::terminate() {
    // Once the child is reaped, the system may give its pid to another process, so no signal is
    // sent then.
    if (status_) return true;
    return ::kill(pid_, SIGTERM) == 0;
}

std::optional<std::filesystem::path> find_in_path(const std::string& name) {
    // A name with a slash is taken as a path and checked directly, without searching PATH.
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) == 0) return std::filesystem::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty entry, like the middle one in "/usr/bin::/bin", is skipped.
        if (!dir.empty()) {
            auto candidate = std::filesystem::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::optional<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                        int timeout_ms, std::stop_token stop, std::string* not_started) {
    // With a stop to watch, the wait goes in short slices.
    constexpr long kStopSliceMs = 100;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::spawn({.program = program, .args = args, .pipe_stdout = true, .pipe_stderr = true});
    } catch (const Error& e) {
        if (not_started) *not_started = e.chain().back();
        return std::nullopt;
    }
    CapturedRun run;
    int fds[2] = {child->take_stdout(), child->take_stderr()};
    std::string* sinks[2] = {&run.out, &run.err};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Both pipes are polled together: reading one to its end first could block a child that has
    // filled the other. The loop ends when both have closed, or at the deadline or a stop.
    while (fds[0] >= 0 || fds[1] >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stop.stop_requested()) {
            run.timed_out = true;
            break;
        }
        // With 250 ms left and a stop to watch, the waits are about 100, 100 and 50 ms, and the
        // stop is checked between them.
        if (stop.stop_possible()) left = std::min(left, std::chrono::milliseconds(kStopSliceMs));
        pollfd p[2];
        int n = 0;
        int index[2];
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) {
                p[n] = {fds[i], POLLIN, 0};
                // Maps a packed poll slot back to its stream. Once stdout has closed, stderr sits
                // in slot 0 and index[0] is 1.
                index[n++] = i;
            }
        }
        int r = ::poll(p, static_cast<nfds_t>(n), static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        for (int k = 0; k < n; ++k) {
            // A hang-up can arrive while data is still in the pipe, so it leads to a read as well;
            // the pipe is closed only when read returns no bytes or an error.
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t got = ::read(p[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[index[k]]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[index[k]]);
                fds[index[k]] = -1;
            }
        }
    }
    for (int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
    // The child has not been waited for yet, so its pid cannot have been reused. SIGKILL cannot be
    // caught or ignored, unlike the SIGTERM that terminate sends.
    if (run.timed_out) {
        ::kill(child->pid(), SIGKILL);
    }
    try {
        // If waiting fails, the captured output is still returned, with the default status that
        // does not count as success.
        run.status = child->wait();
    } catch (const Error&) {
    }
    return run;
}

}  // namespace vellora::platform
