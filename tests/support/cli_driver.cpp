/*
 * Starts vellora-cli with its standard streams on pipes, either for one command whose output is
 * collected, or as a long-lived `serve` session. In a session, requests go out as JSON lines on
 * the caller's thread, while two reader threads gather stdout into parsed lines and stderr into
 * text. One mutex guards both stores, and a condition variable wakes callers waiting for a line.
 * Ending a session has a fixed order: close the child's input, wait for its exit, then join the
 * readers.
 */
#include "support/cli_driver.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/windows_command_line.hpp"
#include "platform/windows_inherited_handles.hpp"
#include "platform/windows_text.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program.
extern char** environ;
#endif

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vellora::testing {
namespace {

#ifdef _WIN32

struct Spawned {
    int pid;
    int in;
    int out;
    int err;
    HANDLE process;
};

// Variable names compare without case on Windows.
std::wstring upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// Our environment with `env` applied, as a UTF-16 block ("k=v\0...\0\0").
std::wstring merged_env_block(const Env& env) {
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> vars;  // upper name -> (name, value)
    wchar_t* block = ::GetEnvironmentStringsW();
    for (wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
        std::wstring entry(e);
        auto eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (eq == std::wstring::npos) continue;
        vars[upper(entry.substr(0, eq))] = {entry.substr(0, eq), entry.substr(eq + 1)};
    }
    ::FreeEnvironmentStringsW(block);
    for (const auto& [k, v] : env) {
        std::wstring name = platform::widen(k);
        if (v.empty()) {
            vars.erase(upper(name));
        } else {
            // The key is upper case while the stored name keeps its spelling: an override of PATH
            // replaces an entry written Path instead of adding a second one.
            vars[upper(name)] = {name, platform::widen(v)};
        }
    }
    std::wstring out;
    for (const auto& [key, entry] : vars) {
        out += entry.first + L"=" + entry.second;
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

// One CreateProcessW with only the child's three pipe ends inherited: the
// test's own handles (the fake servers' sockets, other sessions' pipes)
// never reach it. 0, or the error of the failed start.
DWORD create_process(const std::wstring& program, std::wstring line, std::wstring block, const std::wstring& dir,
                     HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& info) {
    platform::InheritedHandles only({in, out, err});
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = only.attributes();
    // TRUE is needed even with a handle list, which narrows inheritance but does not switch it on.
    // line is this call's own copy because CreateProcessW may write into the command line, and
    // another attempt needs it intact.
    BOOL ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                               dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo, &info);
    return ok ? 0 : ::GetLastError();
}

Spawned spawn_cli(const std::vector<std::string>& args, const Env& env, const std::optional<std::string>& cwd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_r, in_w, out_r, out_w, err_r, err_w;
    if (!::CreatePipe(&in_r, &in_w, &inherit, 0) || !::CreatePipe(&out_r, &out_w, &inherit, 0) ||
        !::CreatePipe(&err_r, &err_w, &inherit, 0)) {
        throw std::runtime_error("pipe");
    }
    // The attributes above make both ends of each pipe inheritable. If a child held a copy of
    // in_w, closing ours would not give it the end of its input.
    for (HANDLE ours : {in_w, out_r, err_r}) ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    std::wstring program = platform::widen(VELLORA_CLI_PATH);
    std::wstring line = platform::widen(platform::windows_command_line(VELLORA_CLI_PATH, args));
    std::wstring block = merged_env_block(env);
    std::wstring dir = cwd ? platform::widen(*cwd) : std::wstring();
    PROCESS_INFORMATION info{};
    // Wine answers ERROR_INTERNAL_ERROR when the new process died in its own
    // start-up, before any of vellora-cli ran; that start is made again.
    DWORD error = 0;
    // The child's pipe ends stay open across the attempts. Success (0) and other errors leave at
    // once; after a third ERROR_INTERNAL_ERROR the value stays set and is thrown below.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        error = create_process(program, line, block, dir, in_r, out_w, err_w, info);
        if (error != ERROR_INTERNAL_ERROR) break;
        std::fprintf(stderr, "spawn vellora-cli: the process died while starting (attempt %d): %s\n", attempt,
                     platform::windows_error_message(error).c_str());
    }
    // Our copies of the child's ends must go, or reading out_r and err_r would not reach an end
    // after the child has exited.
    for (HANDLE theirs : {in_r, out_w, err_w}) ::CloseHandle(theirs);
    if (error) {
        for (HANDLE ours : {in_w, out_r, err_r}) ::CloseHandle(ours);
        throw std::runtime_error("spawn vellora-cli: " + platform::windows_error_message(error));
    }
    ::CloseHandle(info.hThread);
    auto fd = [](HANDLE h, int mode) { return ::_open_osfhandle(reinterpret_cast<intptr_t>(h), mode | _O_BINARY); };
    return {static_cast<int>(info.dwProcessId), fd(in_w, _O_WRONLY), fd(out_r, _O_RDONLY), fd(err_r, _O_RDONLY),
            info.hProcess};
}

// The exit code, killing the process when it outlives the time-out.
int wait_exit(HANDLE process, std::chrono::milliseconds timeout) {
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 255);
        ::WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 255;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return static_cast<int>(code);
}

// Both outputs to their ends; anonymous pipes cannot be polled on Windows.
void read_both(int out, int err, std::string& out_text, std::string& err_text) {
    auto drain = [](int fd, std::string* sink) {
        char buf[8192];
        int got;
        while ((got = ::_read(fd, buf, sizeof buf)) > 0) sink->append(buf, static_cast<std::size_t>(got));
        ::_close(fd);
    };
    // One stream needs its own thread: if they were read one after the other, a child that filled
    // the stderr pipe would block while we still waited for the end of its stdout.
    std::thread reader(drain, err, &err_text);
    drain(out, &out_text);
    reader.join();
}

#else

// Our environment with `env` applied, as k=v strings; an empty value removes the variable. Names
// compare exactly. An inherited entry is split at its first '=', so A=b=c has the name A and the
// value b=c.
std::vector<std::string> merged_env(const Env& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty()) {
            vars.erase(k);
        } else {
            vars[k] = v;
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

struct Spawned {
    int pid;
    int in;
    int out;
    int err;
};

Spawned spawn_cli(const std::vector<std::string>& args, const Env& env, const std::optional<std::string>& cwd) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these descriptors out of other children and lets the exec close the
    // originals; the copies made by adddup2 lack the flag and survive as 0, 1 and 2.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
    std::string program = VELLORA_CLI_PATH;
    std::vector<char*> argv{program.data()};
    // posix_spawn wants char*, which the const args cannot give. argv and envp point into program,
    // copy and vars, so those must live until the call returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto vars = merged_env(env);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) throw std::runtime_error(std::string("spawn vellora-cli: ") + std::strerror(rc));
    return {pid, in[1], out[0], err[0]};
}

#endif

}  // namespace

InvokeResult run_cli(const std::vector<std::string>& args, const Env& env, const std::optional<std::string>& cwd) {
    auto p = spawn_cli(args, env, cwd);
    close(p.in);
    InvokeResult result;
#ifdef _WIN32
    read_both(p.out, p.err, result.out, result.err);
    result.exit_code = wait_exit(p.process, std::chrono::minutes(2));
    return result;
#else
    int fds[2] = {p.out, p.err};
    std::string* sinks[2] = {&result.out, &result.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd pf[2];
        int n = 0, idx[2];
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) {
                pf[n] = {fds[i], POLLIN, 0};
                // pf holds only the open streams and idx leads back to the stream: once stdout has
                // ended, pf[0] is stderr and idx[0] is 1.
                idx[n++] = i;
            }
        }
        if (poll(pf, n, 120000) <= 0) break;
        for (int k = 0; k < n; ++k) {
            // Not only POLLIN counts: a hang-up also sets revents, and the read then returns 0,
            // which marks the stream as ended.
            if (!pf[k].revents) continue;
            char buf[8192];
            ssize_t got = read(pf[k].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[idx[k]]->append(buf, got);
            } else {
                close(fds[idx[k]]);
                fds[idx[k]] = -1;
            }
        }
    }
    int status = 0;
    waitpid(p.pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
#endif
}

ServeSession::ServeSession(const Env& env, const std::optional<std::string>& cwd) {
    auto p = spawn_cli({"serve"}, env, cwd);
    pid_ = p.pid;
#ifdef _WIN32
    process_ = p.process;
#endif
    in_fd_ = p.in;
    out_reader_ = std::thread([this, fd = p.out] { read_loop(fd, true); });
    err_reader_ = std::thread([this, fd = p.err] { read_loop(fd, false); });
}

// A joinable thread must be joined before it is destroyed, which finish does; after an earlier
// finish it just returns the stored code. No exception may leave a destructor.
ServeSession::~ServeSession() {
    try {
        finish();
    } catch (...) {
    }
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once, and once more after the
    // last sleep even if the limit has passed meanwhile.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

void ServeSession::read_loop(int fd, bool is_stdout) {
    std::string pending;
    char buf[8192];
    while (true) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        std::lock_guard lock(mutex_);
        if (!is_stdout) {
            stderr_.append(buf, got);
            // No wake-up for stderr: the waiting methods search lines_ only.
            continue;
        }
        pending.append(buf, got);
        std::size_t nl;
        // A read may end inside a line or bring several, so pending keeps the rest: {"id":1
        // followed by } and a newline gives one line, on the second read.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            try {
                lines_.push_back(json::parse(line));
            } catch (...) {
                // Kept rather than thrown, since an exception leaving a thread function ends the
                // whole test program. Such an entry has no id or event, so answer() and events()
                // pass over it.
                lines_.push_back(json{{"unparsed", line}});
            }
        }
        changed_.notify_all();
    }
    close(fd);
}

void ServeSession::send_raw(const std::string& line) {
    std::string text = line + "\n";
    if (write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write to vellora-cli failed");
    }
}

void ServeSession::send(int id, const std::string& cmd, const json& args) {
    send_raw(json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

json ServeSession::answer(int id, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    json found;
    // Lines stay in lines_ and the search starts at the oldest, so an id used twice would get its
    // first answer again. Lines with the id but neither ok nor err are passed over. An answer that
    // came before this call is found without waiting.
    bool ok = changed_.wait_for(lock, timeout, [&] {
        for (const auto& l : lines_) {
            if (l.contains("id") && l["id"] == id && (l.contains("ok") || l.contains("err"))) {
                found = l;
                return true;
            }
        }
        return false;
    });
    // The lock is held again here, so stderr_ is read directly; stderr_text() would lock the same
    // mutex a second time.
    if (!ok) throw std::runtime_error("no answer for id " + std::to_string(id) + "; stderr:\n" + stderr_);
    return found;
}

json ServeSession::call(int id, const std::string& cmd, const json& args, std::chrono::seconds timeout) {
    send(id, cmd, args);
    return answer(id, timeout);
}

std::vector<json> ServeSession::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<json> ServeSession::events(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& l : lines_) {
        if (l.contains("event") && l["event"] == name) out.push_back(l);
    }
    return out;
}

// pred runs under the lock, so it must not call this session's locking methods. Each wake-up
// starts again from the first line, so pred may see the same line many times.
bool ServeSession::wait_for(const std::function<bool(const json&)>& pred, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        for (const auto& l : lines_) {
            if (pred(l)) return true;
        }
        return false;
    });
}

// Only ends the process; finish must still collect it and join the readers. For a child that was
// still running, it then returns 137 on Windows and -1 elsewhere.
void ServeSession::kill() {
#ifdef _WIN32
    ::TerminateProcess(static_cast<HANDLE>(process_), 137);
#else
    ::kill(pid_, SIGKILL);
#endif
}

std::string ServeSession::stderr_text() const {
    std::lock_guard lock(mutex_);
    return stderr_;
}

int ServeSession::finish(std::chrono::seconds timeout) {
    // The process can be collected only once, so its code is kept for later calls and for the
    // destructor.
    if (exit_code_) return *exit_code_;
    if (in_fd_ >= 0) {
        close(in_fd_);
        in_fd_ = -1;
    }
#ifdef _WIN32
    exit_code_ = wait_exit(static_cast<HANDLE>(process_), timeout);
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    return *exit_code_;
#else
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        // Past the deadline the child is killed, and the blocking waitpid then collects it;
        // WIFEXITED is false for a killed child, so the result is -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Joined after the wait, because the readers end only when the child's outputs close. From
    // here on lines() and stderr_text() no longer change.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *exit_code_;
#endif
}

}  // namespace vellora::testing
