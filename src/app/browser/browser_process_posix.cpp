// Linux (and other POSIX systems): the browser from PATH, started with the
// DevTools pipe as its descriptors 3 and 4.
#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "app/browser/browser_process.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::app::browser {

// A descriptor of -1 means there is none or it was taken; the destructor closes only what is still
// held here.
struct BrowserProcess::Impl {
    std::unique_ptr<platform::ChildProcess> child;
    int to_browser = -1;
    int from_browser = -1;
    std::optional<platform::ExitStatus> status;  // once it has ended
};

// A value with a slash is taken as a path and must be executable; another is looked up on PATH. A
// set but unusable LAUNCHER_BROWSER fails instead of falling back to the list, so the player's
// choice is never silently replaced.
std::filesystem::path find_browser() {
    if (auto wanted = config::env_optional("LAUNCHER_BROWSER")) {
        if (wanted->find('/') != std::string::npos) {
            if (::access(wanted->c_str(), X_OK) == 0) return *wanted;
        } else if (auto found = platform::find_in_path(*wanted)) {
            return *found;
        }
        fail("no browser at LAUNCHER_BROWSER={}", *wanted);
    }
    const char* names[] = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"};
    for (const char* name : names) {
        if (auto found = platform::find_in_path(name)) return *found;
    }
    fail("no Chromium-based browser found (tried chromium, chromium-browser, google-chrome and "
         "google-chrome-stable on PATH; LAUNCHER_BROWSER names another)");
}

namespace {

std::unique_ptr<platform::ChildProcess> spawn_browser(const BrowserLaunch& launch, std::vector<std::string> args,
                                                      std::vector<int> pass_fds) {
    // Chromium refuses to run as root without this; only tests run so.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    try {
        return platform::ChildProcess::spawn(
            {.program = launch.program.string(), .args = args, .discard_output = true, .pass_fds = std::move(pass_fds)});
    } catch (const std::exception& e) {
        throw Error(fmt::format("cannot start the browser {}", platform::path_text(launch.program)), e);
    }
}

}  // namespace

// Each socket pair has index 0 for the launcher and index 1 for the browser. On success the
// launcher's two ends pass to the new object; on failure all of them are closed before the throw.
std::unique_ptr<BrowserProcess> BrowserProcess::start(const BrowserLaunch& launch) {
    // Socket pairs rather than pipes: the launcher writes without SIGPIPE
    // when the browser is gone; the browser reads and writes them alike.
    int commands[2], answers[2];
    // Close-on-exec keeps these ends out of other programs the launcher starts; a stray copy there
    // would hide a hang-up from the other side.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
        throw Error("cannot create the DevTools pipe", Error(std::strerror(errno)));
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answers) != 0) {
        // Saved first, because the close calls may overwrite errno.
        int e = errno;
        ::close(commands[0]);
        ::close(commands[1]);
        throw Error("cannot create the DevTools pipe", Error(std::strerror(e)));
    }
    auto impl = std::make_unique<Impl>();
    try {
        // The order matters: the commands end comes first for descriptor 3, which the browser
        // reads, and the answers end second for 4, which it writes.
        impl->child = spawn_browser(launch, browser_arguments(launch), {commands[1], answers[1]});
    } catch (const std::exception&) {
        for (int fd : {commands[0], commands[1], answers[0], answers[1]}) ::close(fd);
        throw;
    }
    ::close(commands[1]);
    ::close(answers[1]);
    // The browser's ends had to be closed here first: with a copy of answers[1] still open, the
    // launcher's read would not see end of file when the browser goes.
    impl->to_browser = commands[0];
    impl->from_browser = answers[0];
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

// Both descriptors stay -1, so the take calls return -1 for such a process.
std::unique_ptr<BrowserProcess> BrowserProcess::request_window(const BrowserLaunch& launch) {
    auto impl = std::make_unique<Impl>();
    impl->child = spawn_browser(launch, window_request_arguments(launch), {});
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Closes before waiting, since the hang-up is what makes the browser leave. A descriptor already
// taken is not closed here; its owner must do that first, or the wait may run its full 3 seconds
// and end in kill.
BrowserProcess::~BrowserProcess() {
    for (int fd : {impl_->to_browser, impl_->from_browser}) {
        if (fd >= 0) ::close(fd);
    }
    // Its pipe is closed: a browser still running ends on its own soon.
    if (!wait_exit(3000)) kill();
}

// Leaves -1 behind, so a second call gets -1 and the destructor does not close the caller's
// descriptor.
int BrowserProcess::take_to_browser() { return std::exchange(impl_->to_browser, -1); }
int BrowserProcess::take_from_browser() { return std::exchange(impl_->from_browser, -1); }

// Polls every 20 ms and looks at the child before the clock, so a wait of 0 still checks once and
// never sleeps. Once the status is stored, the child is not polled again.
bool BrowserProcess::wait_exit(int ms) {
    if (impl_->status) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        try {
            impl_->status = impl_->child->try_wait();
        } catch (const std::exception&) {
            // Nothing left to wait for: it is gone.
            impl_->status = platform::ExitStatus{.exited = true, .code = -1};
        }
        if (impl_->status) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BrowserProcess::kill() {
    // An ended child has been reaped and its pid may belong to another process, so no signal may
    // be sent.
    if (impl_->status) return;
    impl_->child->terminate();
    // Two seconds to end after terminate, then SIGKILL and up to two more to collect the status.
    if (!wait_exit(2000)) {
        ::kill(impl_->child->pid(), SIGKILL);
        wait_exit(2000);
    }
}

std::optional<platform::ExitStatus> BrowserProcess::exit_status() {
    // Refreshes the stored status without blocking; otherwise an end nobody waited for would go
    // unnoticed.
    wait_exit(0);
    return impl_->status;
}

}  // namespace vellora::app::browser
