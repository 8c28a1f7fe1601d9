/*
 * Claims the application id through GApplication and, in a later start, passes the request on to
 * the process that holds it. A start without a link uses the plain activate signal, one with a
 * link the open-link action; in the first instance both end in the owner's activated, with nullopt
 * or the link. Impl is the data of both signal handlers, so it has to stay at one address until
 * the destructor disconnects them.
 */
#include "app/single_instance.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

#include "core/version.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

// The application's action a later start activates with its link, as bytes:
// a link need not be UTF-8, which a string parameter would require.
constexpr const char* kOpenLinkAction = "open-link";

}  // namespace

struct SingleInstance::Impl {
    GApplication* app = nullptr;
    GSimpleAction* open_link = nullptr;
    SingleInstance* owner = nullptr;

    static void activated(GApplication*, gpointer data) { static_cast<Impl*>(data)->owner->activated(std::nullopt); }

    static void link_opened(GSimpleAction*, GVariant* parameter, gpointer data) {
        const std::string_view link = g_variant_get_bytestring(parameter);
        // The bytes belong to the variant, so the link is copied into a string; the limit holds
        // here whatever length was sent.
        static_cast<Impl*>(data)->owner->activated(std::string(link.substr(0, kMaxHandedLinkBytes)));
    }
};

std::string application_id() {
    const char* wanted = std::getenv("VELLORA_APP_ID");
    if (wanted && *wanted && g_application_id_is_valid(wanted)) return wanted;
    return kAppIdentifier;
}

SingleInstance::SingleInstance(const std::string& application_id, bool separate, const Link& link)
    : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    const auto flags = separate ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
    GApplication* app = impl_->app = g_application_new(application_id.c_str(), flags);
    g_signal_connect(app, "activate", G_CALLBACK(Impl::activated), impl_.get());
    impl_->open_link = g_simple_action_new(kOpenLinkAction, G_VARIANT_TYPE_BYTESTRING);
    g_signal_connect(impl_->open_link, "activate", G_CALLBACK(Impl::link_opened), impl_.get());
    // Added before registering, so the action is already there when the id becomes visible to
    // later starts.
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(impl_->open_link));
    GError* error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        log_debugf("[launcher.shell] running without single-instance check: {}", error ? error->message : "?");
        g_clear_error(&error);
        return;
    }
    if (!g_application_get_is_remote(app)) return;
    handed_over_ = true;
    if (link) {
        // A 5000-byte link is sent as its first 4096 bytes; a zero byte inside ends it sooner,
        // since c_str() is read up to the first one.
        const std::string sent = link->substr(0, kMaxHandedLinkBytes);
        g_action_group_activate_action(G_ACTION_GROUP(app), kOpenLinkAction, g_variant_new_bytestring(sent.c_str()));
    } else {
        g_application_activate(app);
    }
    // The call is only queued: send it before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

SingleInstance::~SingleInstance() {
    // The application and the action are reference-counted and may outlive this object, so the
    // handlers go before the references do.
    g_signal_handlers_disconnect_by_data(impl_->app, impl_.get());
    g_signal_handlers_disconnect_by_data(impl_->open_link, impl_.get());
    g_object_unref(impl_->open_link);
    g_object_unref(impl_->app);
}

}  // namespace vellora::app
