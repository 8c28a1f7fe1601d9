// Windows: Edge (then Chrome) from its registered location or its usual
// folders, started with the DevTools pipe as its C runtime descriptors 3
// and 4. A child's C runtime takes inherited descriptors from STARTUPINFO's
// lpReserved2 block (a count, one flag byte per descriptor, then the
// handles, unaligned); only the two pipe handles are inherited (an explicit
// handle list), so nothing else of the launcher leaks into the browser.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "app/browser/browser_process.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_inherited_handles.hpp"
#include "platform/windows_text.hpp"

namespace vellora::app::browser {
namespace {

namespace fs = std::filesystem;

constexpr unsigned char kOpen = 0x01;  // the C runtime's FOPEN
constexpr unsigned char kPipe = 0x08;  // FPIPE
constexpr DWORD kPipeBuffer = 1 << 20;  // pages and answers are often large

struct Candidate {
    const wchar_t* exe;             // its App Paths key
    const char* below;              // its place below a base folder
};

// In the order they are tried: Edge is on every Windows 10 and 11.
constexpr Candidate kBrowsers[] = {
    {L"msedge.exe", "Microsoft\\Edge\\Application\\msedge.exe"},
    {L"chrome.exe", "Google\\Chrome\\Application\\chrome.exe"},
};
constexpr const char* kBaseFolders[] = {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"};

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<fs::path> registered(const wchar_t* exe) {
    std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    key += exe;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t path[MAX_PATH + 1];
        DWORD size = sizeof(path);
        // The default value; REG_EXPAND_SZ is expanded by RegGetValue.
        if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS) {
            std::wstring text = path;
            // Some installers store the path in quotes.
            if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
            if (is_file(text)) return fs::path(text);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> in_folders(const char* below) {
    for (const char* base : kBaseFolders) {
        auto folder = platform::get_env(base);
        if (!folder || folder->empty()) continue;
        fs::path path = platform::utf8_path(*folder) / platform::utf8_path(below);
        if (is_file(path)) return path;
    }
    return std::nullopt;
}

void close_all(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles) {
        if (h) CloseHandle(h);
    }
}

}  // namespace

struct BrowserProcess::Impl {
    PROCESS_INFORMATION info{};
    int to_browser = -1;
    int from_browser = -1;
};

fs::path find_browser() {
    if (auto wanted = config::env_optional("LAUNCHER_BROWSER")) {
        fs::path path = platform::utf8_path(*wanted);
        if (wanted->find_first_of("\\/") != std::string::npos) {
            if (is_file(path)) return path;
        } else if (auto found = platform::find_in_path(*wanted)) {
            return *found;
        }
        fail("no browser at LAUNCHER_BROWSER={}", *wanted);
    }
    for (const Candidate& browser : kBrowsers) {
        if (auto found = registered(browser.exe)) return *found;
        if (auto found = in_folders(browser.below)) return *found;
    }
    fail("no Chromium-based browser found (tried Microsoft Edge and Google Chrome: their App Paths in the "
         "registry, then %ProgramFiles(x86)%, %ProgramFiles% and %LOCALAPPDATA%; LAUNCHER_BROWSER names another)");
}

std::unique_ptr<BrowserProcess> BrowserProcess::start(const BrowserLaunch& launch) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE commands_read = nullptr, commands_write = nullptr, answers_read = nullptr, answers_write = nullptr;
    if (!CreatePipe(&commands_read, &commands_write, &inherit, kPipeBuffer) ||
        !CreatePipe(&answers_read, &answers_write, &inherit, kPipeBuffer)) {
        DWORD error = GetLastError();
        close_all({commands_read, commands_write, answers_read, answers_write});
        throw Error("cannot create the DevTools pipe", Error(platform::windows_error_message(error)));
    }
    // The launcher's ends stay here.
    SetHandleInformation(commands_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(answers_read, HANDLE_FLAG_INHERIT, 0);

    // Descriptors 0-4: no standard streams, then the browser's read and write ends.
    constexpr int kCount = 5;
    std::vector<unsigned char> block(sizeof(int) + kCount * (1 + sizeof(HANDLE)), 0);
    int count = kCount;
    std::memcpy(block.data(), &count, sizeof(int));
    unsigned char* flags = block.data() + sizeof(int);
    unsigned char* handles = flags + kCount;
    HANDLE fds[kCount] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, commands_read,
                          answers_write};
    for (int i = 0; i < kCount; ++i) {
        flags[i] = i >= 3 ? (kOpen | kPipe) : 0;
        std::memcpy(handles + i * sizeof(HANDLE), &fds[i], sizeof(HANDLE));
    }

    std::optional<platform::InheritedHandles> passed;
    try {
        passed.emplace(std::vector<HANDLE>{commands_read, answers_write});
    } catch (const std::exception& e) {
        close_all({commands_read, commands_write, answers_read, answers_write});
        throw Error("cannot prepare the browser's handles", e);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.cbReserved2 = static_cast<WORD>(block.size());
    startup.StartupInfo.lpReserved2 = block.data();
    startup.lpAttributeList = passed->attributes();

    auto impl = std::make_unique<Impl>();
    const std::wstring program = launch.program.wstring();
    std::wstring command;
    try {
        command = platform::widen(platform::windows_command_line(platform::narrow(program), browser_arguments(launch)));
    } catch (const std::exception& e) {
        close_all({commands_read, commands_write, answers_read, answers_write});
        throw Error("cannot start the browser", e);
    }
    // No console for a console program (a stand-in browser) of a GUI launcher.
    BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup.StartupInfo, &impl->info);
    DWORD error = started ? 0 : GetLastError();
    // The browser's ends are its own now (or nobody's).
    close_all({commands_read, answers_write});
    if (!started) {
        close_all({commands_write, answers_read});
        throw Error(fmt::format("cannot start the browser {}", platform::narrow(program)),
                    Error(platform::windows_error_message(error)));
    }
    CloseHandle(impl->info.hThread);
    impl->to_browser = _open_osfhandle(reinterpret_cast<intptr_t>(commands_write), _O_WRONLY | _O_BINARY);
    impl->from_browser = _open_osfhandle(reinterpret_cast<intptr_t>(answers_read), _O_RDONLY | _O_BINARY);
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

std::unique_ptr<BrowserProcess> BrowserProcess::request_window(const BrowserLaunch& launch) {
    auto impl = std::make_unique<Impl>();
    const std::wstring program = launch.program.wstring();
    std::wstring command;
    try {
        command = platform::widen(
            platform::windows_command_line(platform::narrow(program), window_request_arguments(launch)));
    } catch (const std::exception& e) {
        throw Error("cannot start the browser", e);
    }
    // It inherits no handle at all: it only hands its command line over.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &impl->info)) {
        throw Error(fmt::format("cannot start the browser {}", platform::narrow(program)),
                    Error(platform::windows_error_message(GetLastError())));
    }
    CloseHandle(impl->info.hThread);
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserProcess::~BrowserProcess() {
    for (int fd : {impl_->to_browser, impl_->from_browser}) {
        if (fd >= 0) _close(fd);
    }
    // Its pipe is closed: a browser still running ends on its own soon.
    if (!wait_exit(3000)) kill();
    CloseHandle(impl_->info.hProcess);
}

int BrowserProcess::take_to_browser() { return std::exchange(impl_->to_browser, -1); }
int BrowserProcess::take_from_browser() { return std::exchange(impl_->from_browser, -1); }

bool BrowserProcess::wait_exit(int ms) {
    return WaitForSingleObject(impl_->info.hProcess, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

void BrowserProcess::kill() {
    TerminateProcess(impl_->info.hProcess, 1);
    WaitForSingleObject(impl_->info.hProcess, 2000);
}

std::optional<platform::ExitStatus> BrowserProcess::exit_status() {
    DWORD code = 0;
    if (!wait_exit(0) || !GetExitCodeProcess(impl_->info.hProcess, &code)) return std::nullopt;
    return platform::ExitStatus{.exited = true, .code = static_cast<int>(code)};
}

}  // namespace vellora::app::browser
