// Child processes on Windows: CreateProcessW from an argument list quoted
// for the C runtime, UTF-16 at the boundary. Like the POSIX side, a child
// inherits its standard output and error and nothing else (an explicit
// handle list); its standard input is the null device.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/error.hpp"
#include "platform/process.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_inherited_handles.hpp"
#include "platform/windows_text.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

namespace {

Error last_error(const std::string& what) {
    return Error(what).caused_by(windows_error_message(::GetLastError()));
}

// Closes the handles it holds unless released.
struct HandleGuard {
    HANDLE handle = nullptr;
    HandleGuard() = default;
    explicit HandleGuard(HANDLE h) : handle(h) {}
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    ~HandleGuard() { reset(); }
    void reset(HANDLE h = nullptr) {
        if (handle && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        handle = h;
    }
    HANDLE release() { return std::exchange(handle, nullptr); }
};

// A pipe whose write end the child inherits; the read end stays here.
void make_pipe(HandleGuard& read_end, HandleGuard& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &inherit, 0)) throw last_error("failed to create a pipe");
    read_end.reset(r);
    write_end.reset(w);
    ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
}

// An inheritable copy of one of our standard handles, or nothing when we
// have none (a program without a console).
void inheritable_copy(DWORD which, HandleGuard& out) {
    HANDLE ours = ::GetStdHandle(which);
    if (!ours || ours == INVALID_HANDLE_VALUE) return;
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS)) {
        out.reset(copy);
    }
}

// An inheritable handle to the null device, for reading or for writing.
void open_null(DWORD access, HandleGuard& out) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) throw last_error("failed to open NUL");
    out.reset(h);
}

int to_descriptor(HandleGuard& read_end) {
    if (!read_end.handle) return -1;
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(read_end.handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) throw Error("failed to open a descriptor for a pipe");
    read_end.release();
    return fd;
}

bool has_separator(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

bool is_file(const fs::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring environment(const wchar_t* name) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    size = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(size);
    return value;
}

// The names a bare or path-less program may have: itself when it carries an
// extension, else with each of PATHEXT's.
std::vector<std::wstring> candidate_names(const std::wstring& name) {
    if (fs::path(name).has_extension()) return {name};
    std::wstring extensions = environment(L"PATHEXT");
    if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
    std::vector<std::wstring> names;
    std::size_t start = 0;
    while (start <= extensions.size()) {
        auto end = extensions.find(L';', start);
        if (end == std::wstring::npos) end = extensions.size();
        if (end > start) names.push_back(name + extensions.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

ExitStatus exit_status(HANDLE process) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) throw last_error("failed to read the exit code");
    ExitStatus s;
    s.exited = true;
    s.code = static_cast<int>(code);
    return s;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    if (!options.pass_fds.empty()) throw Error("handing descriptors to a child is not implemented on Windows");
    fs::path program = fs::path(widen(options.program));
    if (!has_separator(options.program)) {
        auto found = find_in_path(options.program);
        if (!found) throw Error(fmt::format("{}: not found on PATH", options.program));
        program = *found;
    } else if (!is_file(program)) {
        // An explicit path without its extension ("bin/java") is completed
        // the way the command prompt would; one with it must exist.
        auto names = candidate_names(program.wstring());
        auto it = std::find_if(names.begin(), names.end(), [](const std::wstring& n) { return is_file(n); });
        if (it == names.end()) throw Error(fmt::format("{}: no such file", options.program));
        program = *it;
    }

    HandleGuard in, out_read, out_write, err_read, err_write;
    if (!options.new_console) {
        // Never our standard input: `vellora-cli serve` reads its commands
        // there, and a game reading the same pipe would take them.
        open_null(GENERIC_READ, in);
        // Each output stream: a pipe to us, nowhere, or the launcher's own.
        auto output = [&](bool piped, DWORD standard, HandleGuard& read, HandleGuard& write) {
            if (piped) {
                make_pipe(read, write);
            } else if (options.discard_output) {
                open_null(GENERIC_WRITE, write);
            } else {
                inheritable_copy(standard, write);
            }
        };
        output(options.pipe_stdout, STD_OUTPUT_HANDLE, out_read, out_write);
        output(options.pipe_stderr, STD_ERROR_HANDLE, err_read, err_write);
    }

    // Only these handles reach the child, whatever else is inheritable here.
    std::vector<HANDLE> inherited;
    for (HANDLE h : {in.handle, out_write.handle, err_write.handle}) {
        if (h && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
    }
    std::optional<InheritedHandles> only;
    if (!inherited.empty()) only.emplace(inherited);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    if (!options.new_console) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in.handle;
        startup.StartupInfo.hStdOutput = out_write.handle;
        startup.StartupInfo.hStdError = err_write.handle;
    }
    if (only) startup.lpAttributeList = only->attributes();

    std::wstring command_line = widen(windows_command_line(options.program, options.args));
    std::wstring working_dir = options.working_dir ? options.working_dir->wstring() : std::wstring();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | (only ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                  (options.new_console ? CREATE_NEW_CONSOLE : 0);
    PROCESS_INFORMATION info{};
    BOOL started = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, !inherited.empty(), flags,
                                    nullptr, working_dir.empty() ? nullptr : working_dir.c_str(),
                                    &startup.StartupInfo, &info);
    DWORD error = ::GetLastError();
    if (!started) {
        throw Error(fmt::format("failed to start {}", narrow(program.wstring()))).caused_by(windows_error_message(error));
    }
    ::CloseHandle(info.hThread);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->handle_ = info.hProcess;
    child->pid_ = static_cast<int>(info.dwProcessId);
    child->stdout_fd_ = to_descriptor(out_read);
    child->stderr_fd_ = to_descriptor(err_read);
    return child;
}

ChildProcess::~ChildProcess() {
    if (stdout_fd_ >= 0) ::_close(stdout_fd_);
    if (stderr_fd_ >= 0) ::_close(stderr_fd_);
    if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
}

int ChildProcess::take_stdout() { return std::exchange(stdout_fd_, -1); }

int ChildProcess::take_stderr() { return std::exchange(stderr_fd_, -1); }

std::optional<ExitStatus> ChildProcess::try_wait() {
    if (status_) return status_;
    DWORD r = ::WaitForSingleObject(static_cast<HANDLE>(handle_), 0);
    if (r == WAIT_TIMEOUT) return std::nullopt;
    if (r != WAIT_OBJECT_0) throw last_error("failed to query the process");
    status_ = exit_status(static_cast<HANDLE>(handle_));
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_) return *status_;
    if (::WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE) != WAIT_OBJECT_0) {
        throw last_error("failed to wait for the process");
    }
    status_ = exit_status(static_cast<HANDLE>(handle_));
    return *status_;
}

bool ChildProcess::terminate() {
    if (status_) return true;
    if (::TerminateProcess(static_cast<HANDLE>(handle_), 1)) return true;
    // Already ended: that is what was asked.
    return ::WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0;
}

std::optional<fs::path> find_in_path(const std::string& name) {
    std::wstring wide;
    try {
        wide = widen(name);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (has_separator(name)) {
        for (const auto& candidate : candidate_names(wide)) {
            if (is_file(candidate)) return fs::path(candidate);
        }
        return std::nullopt;
    }
    std::wstring path = environment(L"PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (!dir.empty()) {
            for (const auto& candidate : candidate_names(wide)) {
                fs::path full = fs::path(dir) / candidate;
                if (is_file(full)) return full;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
                                        int timeout_ms, std::stop_token stop, std::string* not_started) {
    constexpr long long kPollMs = 10;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::spawn({.program = program, .args = args, .pipe_stdout = true, .pipe_stderr = true});
    } catch (const Error& e) {
        if (not_started) *not_started = e.chain().back();
        return std::nullopt;
    }
    // Anonymous pipes cannot be polled: one reader thread per pipe, ending
    // when every writer has closed it. A program that leaves a grandchild
    // holding the pipe would keep its reader waiting, so after a time-out
    // the readers are left behind with the output they share.
    struct Output {
        std::mutex lock;
        std::string text[2];
    };
    auto output = std::make_shared<Output>();
    auto drain = [output](int fd, int which) {
        char buffer[4096];
        while (true) {
            int got = ::_read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            std::lock_guard<std::mutex> hold(output->lock);
            output->text[which].append(buffer, static_cast<std::size_t>(got));
        }
        ::_close(fd);
    };
    std::thread readers[2] = {std::thread(drain, child->take_stdout(), 0), std::thread(drain, child->take_stderr(), 1)};

    CapturedRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        std::optional<ExitStatus> status;
        try {
            status = child->try_wait();
        } catch (const Error&) {
            break;
        }
        if (status) {
            run.status = *status;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stop.stop_requested()) {
            run.timed_out = true;
            child->terminate();
            try {
                run.status = child->wait();
            } catch (const Error&) {
            }
            break;
        }
        ::Sleep(static_cast<DWORD>(std::min(left.count(), kPollMs)));
    }
    for (auto& reader : readers) {
        if (run.timed_out) {
            reader.detach();
        } else {
            reader.join();
        }
    }
    std::lock_guard<std::mutex> hold(output->lock);
    run.out = output->text[0];
    run.err = output->text[1];
    return run;
}

}  // namespace vellora::platform
