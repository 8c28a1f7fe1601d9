// The data key in the desktop's Secret Service, through libsecret. Every call
// is bounded: a service that never answers, or a keyring waiting for an
// unlock nobody gives, is reported Unavailable instead of hanging a sign-in.
#include "services/secrets/keyring.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/strings.hpp"
#include "services/secrets/secrets.hpp"

#ifdef VELLORA_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include <condition_variable>
#include <thread>
#endif

namespace vellora::services::secrets {
namespace {

Keyring::Answer unavailable(std::string reason) {
    return {.status = Keyring::Status::Unavailable, .key = {}, .reason = std::move(reason)};
}

#ifdef VELLORA_HAVE_LIBSECRET

// Storing and searching share this schema and the "purpose" attribute. SECRET_SCHEMA_NONE makes
// libsecret match the schema name as well, so changing the name or the attribute would leave a
// stored key unfound and read as Missing. The null entry ends the attribute list.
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
              // The predicate is checked before sleeping, so a call that finished before this
              // thread got the lock is noticed at once. wait_for returns false only when the limit
              // passed with done_ still false: with 5000 ms, a call that takes 20 ms is not
              // cancelled.
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable);
          }) {}
    // Setting done_ under the mutex keeps the wake-up from falling between the thread's check and
    // its sleep. After the join the thread no longer touches the cancellable, so the caller may
    // release it.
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
    // Declared last so that the mutex, the condition and the flag exist before the thread starts
    // using them.
    std::thread thread_;
};

class SecretServiceKeyring final : public Keyring {
public:
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    // The mutex is held while the service is asked, so a second caller waits and then gets the key
    // from key_. Only Found is kept; after Missing or Unavailable the next call asks again.
    Answer lookup() override {
        std::lock_guard lock(mutex_);
        if (key_) return {.status = Status::Found, .key = *key_, .reason = {}};
        Answer answer = bounded([this](GCancellable* c) { return search(c); });
        if (answer.status == Status::Found) key_ = answer.key;
        return answer;
    }

    Answer store(const std::string& key) override {
        std::lock_guard lock(mutex_);
        Answer answer = bounded([&](GCancellable* c) {
            GError* error = nullptr;
            std::string text = base64_encode(key);
            // The password is a NUL-terminated string and raw key bytes may contain zeros, so the
            // key goes in as base64: 32 bytes become 44 characters.
            gboolean saved = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Vellora Launcher data key",
                                                        text.c_str(), c, &error, "purpose", kPurpose, nullptr);
            if (!saved || error) return unavailable(take_error(error, "storing the data key"));
            return Answer{.status = Status::Found, .key = key, .reason = {}};
        });
        if (answer.status == Status::Found) key_ = key;
        return answer;
    }

private:
    template <typename Call>
    Answer bounded(Call call) {
        // Without an announced session bus libsecret would try to start one.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || is_blank(bus)) return unavailable("no session bus is announced");
        GCancellable* cancellable = g_cancellable_new();
        Answer answer;
        {
            // One limit covers everything `call` does: if connecting takes 3000 of 5000 ms, the
            // search has 2000 left. The block ends the watchdog before the cancellable is released
            // below.
            Watchdog watchdog(cancellable, timeout_);
            answer = call(cancellable);
        }
        g_object_unref(cancellable);
        return answer;
    }

    // Takes ownership of `error` and frees it, so callers must not use it afterwards. The watchdog
    // is what cancels these calls, so a cancellation is worded as a timeout. A null error gives
    // "unknown error".
    std::string take_error(GError* error, const char* doing) const {
        std::string text;
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            text = fmt::format("{}: no answer within {} ms", doing, timeout_.count());
        } else {
            text = fmt::format("{}: {}", doing, error && error->message ? error->message : "unknown error");
        }
        if (error) g_error_free(error);
        return text;
    }

    // Asks for every item of the key, locked ones included: a locked item
    // whose unlock was refused must read as unavailable, never as missing,
    // or sealing would put a new key in its place.
    Answer search(GCancellable* cancellable) const {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
        if (!service) return unavailable(take_error(error, "connecting to the Secret Service"));
        GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", kPurpose, nullptr);
        // Without SECRET_SEARCH_LOAD_SECRETS the items would come back without their secrets, and
        // the loop below would take them for locked.
        auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        GList* items = secret_service_search_sync(service, key_schema(), attributes, flags, cancellable, &error);
        g_hash_table_unref(attributes);
        g_object_unref(service);
        if (error) return unavailable(take_error(error, "looking up the data key"));

        // Missing survives only an empty list, because each item visited overwrites it. The loop
        // stops at the first good key, so a locked or damaged item before it does not matter;
        // without a good key, the last item decides the reason.
        Answer answer{.status = Status::Missing, .key = {}, .reason = {}};
        for (GList* l = items; l && answer.status != Status::Found; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
            if (!value) {
                answer = unavailable("the keyring holding the data key is locked");
                continue;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            std::string key;
            bool ok = base64_decode(std::string_view(bytes, length), key) && key.size() == kKeySize;
            secret_value_unref(value);
            answer = ok ? Answer{.status = Status::Found, .key = std::move(key), .reason = {}}
                        : unavailable("the desktop keyring holds a damaged data key");
        }
        g_list_free_full(items, g_object_unref);
        return answer;
    }

    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::optional<std::string> key_;  // found once, kept for the process
};

#else

class NoKeyring final : public Keyring {
public:
    Answer lookup() override { return unavailable("built without libsecret"); }
    Answer store(const std::string&) override { return unavailable("built without libsecret"); }
};

#endif

}  // namespace

std::shared_ptr<Keyring> secret_service_keyring(std::chrono::milliseconds timeout) {
#ifdef VELLORA_HAVE_LIBSECRET
    return std::make_shared<SecretServiceKeyring>(timeout);
#else
    (void)timeout;
    return std::make_shared<NoKeyring>();
#endif
}

}  // namespace vellora::services::secrets
