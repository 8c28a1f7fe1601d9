// The data key in the desktop's Secret Service (GNOME Keyring, KWallet).
// Every call is bounded: a service that never answers, or a keyring waiting
// for an unlock nobody gives, falls back to the key file instead of hanging.
#include "services/secrets/secrets.hpp"

#include <cstdlib>
#include <optional>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "storage/log.hpp"

#ifdef VELLORA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace vellora::services::secrets {

#ifdef VELLORA_HAVE_LIBSECRET
namespace {

const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "example.vellora.launcher.DataKey",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

constexpr const char* kPurpose = "secrets-at-rest";

// Cancels a libsecret call when it outlives its time limit.
class Watchdog {
public:
    Watchdog(GCancellable* cancellable, std::chrono::milliseconds limit)
        : thread_([this, cancellable, limit] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

class SecretServiceStore final : public KeyStore {
public:
    explicit SecretServiceStore(std::string key) : key_(std::move(key)) {}
    std::string data_key() override { return key_; }
    std::string describe() const override { return "Secret Service"; }

private:
    std::string key_;
};

// Looks the key up and creates it when missing; nullopt when the service
// fails or does not answer in time.
std::optional<std::string> load_or_create(std::chrono::milliseconds timeout) {
    GCancellable* cancellable = g_cancellable_new();
    std::optional<std::string> result;
    {
        Watchdog watchdog(cancellable, timeout);
        GError* error = nullptr;
        gchar* stored = secret_password_lookup_sync(key_schema(), cancellable, &error, "purpose", kPurpose, nullptr);
        if (error) {
            log_debugf("[launcher.service] secret service lookup failed: {}", take_error(error));
        } else if (stored) {
            std::string key;
            bool ok = base64_decode(stored, key) && key.size() == kKeySize;
            secret_password_free(stored);
            if (ok) {
                result = std::move(key);
            } else {
                log_debug("[launcher.service] secret service holds a damaged data key");
            }
        } else {
            std::string key(kKeySize, '\0');
            if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) == 1) {
                std::string text = base64_encode(key);
                gboolean saved = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT,
                                                            "Vellora Launcher data key", text.c_str(), cancellable,
                                                            &error, "purpose", kPurpose, nullptr);
                if (saved && !error) {
                    result = std::move(key);
                } else {
                    log_debugf("[launcher.service] secret service store failed: {}", take_error(error));
                }
            }
        }
    }
    g_object_unref(cancellable);
    return result;
}

}  // namespace
#endif

std::shared_ptr<KeyStore> secret_service_store(std::chrono::milliseconds timeout) {
#ifdef VELLORA_HAVE_LIBSECRET
    // Without an announced session bus libsecret would try to start one.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || is_blank(bus)) return nullptr;
    if (auto key = load_or_create(timeout)) return std::make_shared<SecretServiceStore>(std::move(*key));
    return nullptr;
#else
    (void)timeout;
    return nullptr;
#endif
}

}  // namespace vellora::services::secrets
