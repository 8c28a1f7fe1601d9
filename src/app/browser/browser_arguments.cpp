#include "app/browser/browser_process.hpp"

#include <fmt/format.h>

namespace vellora::app::browser {

std::vector<std::string> browser_arguments(const BrowserLaunch& launch) {
    std::vector<std::string> args = {
        "--remote-debugging-pipe",
        "--user-data-dir=" + launch.profile.string(),
        "--app=" + launch.start_url,
        fmt::format("--window-size={},{}", launch.width, launch.height),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-sync",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-default-apps",
        // The app's origin is not a local one, so reaching the network's hosts
        // on a local address (a test network on loopback) would ask the player.
        "--disable-features=Translate,MediaRouter,OptimizationHints,LocalNetworkAccessChecks",
        "--password-store=basic",
        "--use-mock-keychain",
    };
    if (launch.debug_port) {
        args.push_back("--remote-debugging-address=127.0.0.1");
        args.push_back(fmt::format("--remote-debugging-port={}", *launch.debug_port));
    }
    return args;
}

}  // namespace vellora::app::browser
