#pragma once
// One desktop program per user session. The first start claims the
// application id; a later start asks the first to bring its main window to
// the front, and ends. Linux: the id on the session bus (GApplication,
// single_instance_posix.cpp); without a session bus every start runs on its own.
// Windows: a named mutex and a message-only window named after the id
// (single_instance_win.cpp).
#include <functional>
#include <memory>
#include <string>

namespace vellora::app {

class SingleInstance {
public:
    // Main thread, after mark_main_thread. `separate`: run on its own
    // whatever else runs (a WebDriver's instance).
    SingleInstance(const std::string& application_id, bool separate);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another instance runs: it has been asked to come to the
    // front and this one should end.
    bool handed_over() const { return handed_over_; }
    // Runs on the main thread each time a later start asks for the front.
    void on_activate(std::function<void()> fn) { activate_ = std::move(fn); }

    struct Impl;

private:
    void activated() {
        if (activate_) activate_();
    }

    std::unique_ptr<Impl> impl_;
    bool handed_over_ = false;
    std::function<void()> activate_;
};

// The application id: VELLORA_APP_ID when it is a valid one (tests run
// instances side by side under their own ids), else the product's.
std::string application_id();

}  // namespace vellora::app
