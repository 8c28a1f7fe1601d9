#pragma once
// The browser that hosts the app windows: where it is, how it is started and
// the DevTools pipe to it. The browser runs the pages; the launcher owns its
// process and ends it with the app.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace vellora::app::browser {

// The browser to use: LAUNCHER_BROWSER when set (a path or a name on PATH),
// else the platform's list (Linux: chromium, chromium-browser,
// google-chrome, google-chrome-stable on PATH; Windows: Edge from its
// registered location, then Chrome). Throws vellora::Error naming what was
// tried when none is found.
std::filesystem::path find_browser();

struct BrowserLaunch {
    std::filesystem::path program;
    std::filesystem::path profile;  // private user data folder
    std::string start_url;          // the first app window's page
    int width = 0;                  // outer size of the first window
    int height = 0;
    // Test hook: also listen for DevTools on 127.0.0.1 at this port.
    std::optional<int> debug_port;
    bool software_rendering = false;  // no GPU (platform::renders_in_software)
};

// The command line (without the program) for one app window, driven over
// the pipe, in a private profile without extensions, sync, background
// networking or first-run questions.
std::vector<std::string> browser_arguments(const BrowserLaunch& launch);

// The same without the pipe or a port: for a start that hands its window
// over to the browser already running on the profile.
std::vector<std::string> window_request_arguments(const BrowserLaunch& launch);

// A started browser with the launcher's ends of the DevTools pipe.
class BrowserProcess {
public:
    // Throws vellora::Error when the browser cannot be started.
    static std::unique_ptr<BrowserProcess> start(const BrowserLaunch& launch);
    // The browser started once more on the profile of a running one, to open
    // an app window at `launch.start_url` there (only a start's window comes
    // without tabs and address bar): it hands its command line over to the
    // running browser and ends. It has no pipe. Throws like start.
    static std::unique_ptr<BrowserProcess> request_window(const BrowserLaunch& launch);
    ~BrowserProcess();  // ends the browser if it still runs (after a grace period)
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // The descriptors for DevToolsClient; taken once, the caller owns them.
    int take_to_browser();
    int take_from_browser();

    // Waits up to `ms` for the browser to end; true when it has.
    bool wait_exit(int ms);
    void kill();
    // How it ended; nullopt while it runs.
    std::optional<platform::ExitStatus> exit_status();

    struct Impl;

private:
    explicit BrowserProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellora::app::browser
