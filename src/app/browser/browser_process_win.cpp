// Windows: Edge from its registered location (then Chrome), started with the
// DevTools pipe as its C runtime descriptors 3 and 4. The C runtime of the
// child takes inherited descriptors from STARTUPINFO's lpReserved2 block
// (a count, one flag byte per descriptor, then the handles); only the two
// pipe handles are inherited.
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

#include "app/browser/browser_process.hpp"
#include "config/env.hpp"
#include "core/error.hpp"

namespace vellora::app::browser {
namespace {

constexpr unsigned char kOpen = 0x01;  // the C runtime's FOPEN
constexpr unsigned char kPipe = 0x08;  // FPIPE

std::optional<std::filesystem::path> registered(const wchar_t* exe) {
    std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    key += exe;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t path[MAX_PATH];
        DWORD size = sizeof(path);
        if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS &&
            GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
            return std::filesystem::path(path);
        }
    }
    return std::nullopt;
}

std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

struct BrowserProcess::Impl {
    PROCESS_INFORMATION info{};
    int to_browser = -1;
    int from_browser = -1;
};

std::filesystem::path find_browser() {
    if (auto wanted = config::env_optional("LAUNCHER_BROWSER")) {
        std::filesystem::path path = std::filesystem::u8path(*wanted);
        if (std::filesystem::exists(path)) return path;
        fail("no browser at LAUNCHER_BROWSER={}", *wanted);
    }
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) {
        if (auto found = registered(exe)) return *found;
    }
    fail("no Chromium-based browser found (Microsoft Edge and Google Chrome are not registered; "
         "LAUNCHER_BROWSER names another)");
}

std::unique_ptr<BrowserProcess> BrowserProcess::start(const BrowserLaunch& launch) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE commands_read, commands_write, answers_read, answers_write;
    if (!CreatePipe(&commands_read, &commands_write, &inherit, 0)) fail("cannot create the DevTools pipe");
    if (!CreatePipe(&answers_read, &answers_write, &inherit, 0)) {
        CloseHandle(commands_read);
        CloseHandle(commands_write);
        fail("cannot create the DevTools pipe");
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

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    HANDLE passed[2] = {commands_read, answers_write};
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed, sizeof(passed), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.cbReserved2 = static_cast<WORD>(block.size());
    startup.StartupInfo.lpReserved2 = block.data();
    startup.lpAttributeList = list;

    std::wstring command = quoted(launch.program.wstring());
    for (const std::string& arg : browser_arguments(launch)) {
        command += L" " + quoted(std::filesystem::u8path(arg).wstring());
    }
    auto impl = std::make_unique<Impl>();
    BOOL started = CreateProcessW(launch.program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup.StartupInfo, &impl->info);
    DWORD error = GetLastError();
    DeleteProcThreadAttributeList(list);
    CloseHandle(commands_read);
    CloseHandle(answers_write);
    if (!started) {
        CloseHandle(commands_write);
        CloseHandle(answers_read);
        fail("cannot start the browser {} (error {})", launch.program.string(), error);
    }
    CloseHandle(impl->info.hThread);
    impl->to_browser = _open_osfhandle(reinterpret_cast<intptr_t>(commands_write), _O_WRONLY | _O_BINARY);
    impl->from_browser = _open_osfhandle(reinterpret_cast<intptr_t>(answers_read), _O_RDONLY | _O_BINARY);
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserProcess::~BrowserProcess() {
    for (int fd : {impl_->to_browser, impl_->from_browser}) {
        if (fd >= 0) _close(fd);
    }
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

}  // namespace vellora::app::browser
#endif
