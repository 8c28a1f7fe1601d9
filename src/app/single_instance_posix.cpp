#include "app/single_instance.hpp"

#include <gio/gio.h>

#include <cstdlib>

#include "core/version.hpp"
#include "storage/log.hpp"

namespace vellora::app {

struct SingleInstance::Impl {
    GApplication* app = nullptr;
    SingleInstance* owner = nullptr;

    static void activated(GApplication*, gpointer data) { static_cast<Impl*>(data)->owner->activated(); }
};

std::string application_id() {
    const char* wanted = std::getenv("VELLORA_APP_ID");
    if (wanted && *wanted && g_application_id_is_valid(wanted)) return wanted;
    return kAppIdentifier;
}

SingleInstance::SingleInstance(const std::string& application_id, bool separate) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    const auto flags = separate ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    GApplication* app = impl_->app = g_application_new(application_id.c_str(), flags);
    g_signal_connect(app, "activate", G_CALLBACK(Impl::activated), impl_.get());
    GError* error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        log_debugf("[launcher.shell] running without single-instance check: {}", error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    if (!g_application_get_is_remote(app)) return;
    handed_over_ = true;
    g_application_activate(app);
    // The call is only queued: send it before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

SingleInstance::~SingleInstance() {
    g_signal_handlers_disconnect_by_data(impl_->app, impl_.get());
    g_object_unref(impl_->app);
}

}  // namespace vellora::app
