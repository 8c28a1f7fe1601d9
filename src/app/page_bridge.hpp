#pragma once
// The native half of window.__vellora (docs/bridge.md), shared by the
// desktop shells: the messages a page posts, the answers and events sent
// back, and the guarantees around them. Events wait until the page says it
// is ready; an answer meant for a page that has since been replaced is
// dropped. How a message reaches a page (a web view, a DevTools session) is
// the shell's part, given as Ports. Main thread only, except where noted.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/error_kind.hpp"
#include "core/json.hpp"
#include "lib/dispatcher.hpp"

namespace vellora::app {

// How a window draws its title bar: "custom" when the page draws it (and
// moves the window with start_window_drag), "native" when the system does.
inline constexpr std::string_view kCustomFrame = "custom";
inline constexpr std::string_view kNativeFrame = "native";

// The script installed in every page of window `label` before its own
// scripts: the embedded bridge.js with the window's label and frame.
std::string bridge_script(const std::string& label, std::string_view frame);

class PageBridge : public std::enable_shared_from_this<PageBridge> {
public:
    struct Ports {
        // Runs `script` in the current page of window `label`.
        std::function<void(const std::string& label, const std::string& script)> evaluate;
        std::function<void()> show_debug_console;
        std::function<void(const std::string& url)> open_url;
    };

    explicit PageBridge(Ports ports) : ports_(std::move(ports)) {}

    // Commands arrive through this dispatcher once the core is up; `owner`
    // (the shell) is kept alive by answers still on their way.
    void attach(lib::Dispatcher* dispatcher, std::weak_ptr<void> owner);

    void add_window(const std::string& label);
    void remove_window(const std::string& label);
    // A new document in the window: it must announce itself before events
    // flow again, and answers for the previous one are dropped.
    void page_started(const std::string& label);

    // A message the page of `label` posted (already checked to come from an
    // app page by the shell).
    void on_message(const std::string& label, const std::string& text);

    // Any thread: an event to one window, or to every window with "*".
    void emit(std::string_view target, std::string_view event, const ordered_json& payload);
    void deliver_event(std::string_view target, const std::string& event, const std::string& payload_json);

private:
    struct Page {
        std::uint64_t page = 0;
        bool ready = false;
        std::deque<std::string> queued;  // messages waiting for the page
    };

    void send(const std::string& label, Page& p, const std::string& message, bool queue_until_ready);
    void answer(const std::string& label, std::uint64_t page, const json& id, bool ok, const ordered_json& value,
                const std::string& error, ErrorKind error_kind = ErrorKind::internal);

    Ports ports_;
    lib::Dispatcher* dispatcher_ = nullptr;
    std::weak_ptr<void> owner_;
    std::map<std::string, Page, std::less<>> pages_;
};

}  // namespace vellora::app
