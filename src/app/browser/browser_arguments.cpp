#include "app/browser/browser_process.hpp"

#include <fmt/format.h>

namespace vellora::app::browser {
namespace {

// Paths travel as UTF-8 like every argument (the system's narrow encoding
// is not UTF-8 on Windows).
std::string utf8(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<std::string> window_request_arguments(const BrowserLaunch& launch) {
    std::vector<std::string> args = {
        "--user-data-dir=" + utf8(launch.profile),
        "--app=" + launch.start_url,
        fmt::format("--window-size={},{}", launch.width, launch.height),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-sync",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        // One app origin in one or two windows: one renderer for all of
        // them, and no spare one started ahead for another site.
        "--renderer-process-limit=1",
        // The app's origin is not a local one, so reaching the network's hosts
        // on a local address (a test network on loopback) would ask the player.
        "--disable-features=Translate,MediaRouter,OptimizationHints,LocalNetworkAccessChecks,"
        "SpareRendererForSitePerProcess",
        "--password-store=basic",
        "--use-mock-keychain",
    };
    if (launch.software_rendering) {
        // No GPU to drive: the compositor runs in the browser process and
        // draws on the CPU instead of a GPU process emulating one.
        args.push_back("--disable-gpu");
        args.push_back("--in-process-gpu");
    }
    return args;
}

std::vector<std::string> browser_arguments(const BrowserLaunch& launch) {
    std::vector<std::string> args = window_request_arguments(launch);
    args.insert(args.begin(), "--remote-debugging-pipe");
    if (launch.debug_port) {
        args.push_back("--remote-debugging-address=127.0.0.1");
        args.push_back(fmt::format("--remote-debugging-port={}", *launch.debug_port));
    }
    return args;
}

}  // namespace vellora::app::browser
