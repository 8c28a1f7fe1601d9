#pragma once
// One desktop program per user session: the first start registers the
// application id on the session bus (GApplication); a later start hands an
// "activate" to it, which brings its main window to the front, and ends.
// Without a session bus every start runs on its own.
#include <gio/gio.h>

#include <functional>
#include <string>

namespace vellora::app {

class SingleInstance {
public:
    // `separate`: run on its own whatever else runs (a WebDriver's instance).
    SingleInstance(const std::string& application_id, bool separate);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another instance runs: it has been asked to come to the
    // front and this one should end.
    bool handed_over() const { return handed_over_; }
    // Runs on the main thread each time a later start asks for the front.
    void on_activate(std::function<void()> fn) { activate_ = std::move(fn); }

private:
    static void activated(GApplication*, gpointer data);

    GApplication* app_ = nullptr;
    bool handed_over_ = false;
    std::function<void()> activate_;
};

// The application id: VELLORA_APP_ID when it is a valid one (tests run
// instances side by side under their own ids), else the product's.
std::string application_id();

}  // namespace vellora::app
