/*
 * Registers a GApplication under the given id and, when another process already holds that id,
 * activates that one over the session bus and sets handed_over_; otherwise later activations reach
 * activate_ through the static handler.
 */
#include "app/single_instance.hpp"

#include <cstdlib>

#include "state/app_state.hpp"
#include "storage/log.hpp"

namespace vellora::app {

std::string application_id() {
    const char* wanted = std::getenv("VELLORA_APP_ID");
    if (wanted && *wanted && g_application_id_is_valid(wanted)) return wanted;
    return state::kAppIdentifier;
}

SingleInstance::SingleInstance(const std::string& application_id, bool separate) {
    const auto flags = separate ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    app_ = g_application_new(application_id.c_str(), flags);
    g_signal_connect(app_, "activate", G_CALLBACK(activated), this);
    GError* error = nullptr;
    if (!g_application_register(app_, nullptr, &error)) {
        log_debugf("[launcher.shell] running without single-instance check: {}", error ? error->message : "?");
        g_clear_error(&error);
        // handed_over_ stays false, so a start that cannot register goes on as a program of its
        // own.
        return;
    }
    if (!g_application_get_is_remote(app_)) return;
    handed_over_ = true;
    g_application_activate(app_);
    // The call is only queued: send it before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app_)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

SingleInstance::~SingleInstance() {
    // The handler holds a bare pointer to this object, and the application may outlive the unref
    // if something else holds a reference.
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
}

void SingleInstance::activated(GApplication*, gpointer data) {
    auto* self = static_cast<SingleInstance*>(data);
    if (self->activate_) self->activate_();
}

}  // namespace vellora::app
