#pragma once
// One desktop program per user session. The first start claims the
// application id; a later start asks the first to bring its main window to
// the front, handing it the link it was started with (if any), and ends. Linux: the id on the session bus (GApplication,
// single_instance_posix.cpp); without a session bus every start runs on its own.
// Windows: a named mutex and a message-only window named after the id
// (single_instance_win.cpp).
#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vellora::app {

// A link handed over is cut to this many bytes: longer is no link the
// first instance would take.
inline constexpr std::size_t kMaxHandedLinkBytes = 4096;

class SingleInstance {
public:
    using Link = std::optional<std::string>;

    // Main thread, after mark_main_thread. `separate`: run on its own
    // whatever else runs (a WebDriver's instance). `link`: what this start
    // was given to open, handed to the first instance when one runs.
    SingleInstance(const std::string& application_id, bool separate, const Link& link = std::nullopt);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another instance runs: it has been asked to come to the
    // front and this one should end.
    bool handed_over() const { return handed_over_; }
    // Runs on the main thread each time a later start asks for the front,
    // with the link that start was given (unchecked: any bytes).
    void on_activate(std::function<void(const Link& link)> fn) { activate_ = std::move(fn); }

    struct Impl;

private:
    void activated(const Link& link) {
        if (activate_) activate_(link);
    }

    std::unique_ptr<Impl> impl_;
    bool handed_over_ = false;
    std::function<void(const Link&)> activate_;
};

// The application id: VELLORA_APP_ID when it is a valid one (tests run
// instances side by side under their own ids), else the product's.
std::string application_id();

}  // namespace vellora::app
