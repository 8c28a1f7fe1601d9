/*
 * Seals secrets with a data key and opens them again, the key coming either from the desktop
 * keyring or from a key file. Each sealed value starts with a prefix naming its store, and opening
 * follows that prefix back to the same key. Older values name no store and go through a separate
 * path that tries both keys. The chosen store and the keys found are cached in the Vault, so later
 * calls on it reuse them.
 */
#include "services/secrets/vault.hpp"

#include <openssl/rand.h>

#include "core/error.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/cipher.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/log.hpp"

namespace vellora::services::secrets {
namespace {

std::string_view prefix_of(Store store) { return store == Store::Keyring ? kKeyringPrefix : kKeyFilePrefix; }

}  // namespace

Store Vault::sealing_store() {
    if (sealing_store_) return *sealing_store_;
    // Set before the keyring is tried, so a failure leaves the key file as the remembered choice
    // and later calls do not ask the keyring again.
    sealing_store_ = Store::KeyFile;
    try {
        // Called for its effect: it creates the key when the keyring has none, so choosing the
        // keyring means that a key is already cached.
        keyring_key_for_sealing();
        sealing_store_ = Store::Keyring;
    } catch (const std::exception& e) {
        log_debugf("[launcher.service] sealing secrets with the key file: {}", chain_text(e));
    }
    return *sealing_store_;
}

std::string Vault::seal(std::string_view plain) { return seal(plain, sealing_store()); }

std::string Vault::seal(std::string_view plain, Store store) {
    std::string key = store == Store::Keyring ? keyring_key_for_sealing() : key_file_.read_or_create();
    return std::string(prefix_of(store)) + base64_encode(seal_bytes(plain, key));
}

std::string Vault::open(std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    std::string sealed = sealed_payload(stored);
    auto store = sealed_in(stored);
    if (!store) return open_legacy(sealed);
    if (*store == Store::Keyring) {
        auto key = keyring_key();
        if (!key) throw Error("protected value cannot be opened").caused_by("the desktop keyring holds no data key");
        return open_bytes(sealed, *key);
    }
    auto key = file_key();
    if (!key) throw KeyFileMissing(platform::path_text(key_file_.path()));
    return open_bytes(sealed, *key);
}

std::string Vault::reseal(std::string_view stored, Store store) {
    // A value that records no store compares unequal to both stores, so it is opened and sealed
    // again with its store recorded.
    if (sealed_in(stored) == store) return std::string(stored);
    return seal(open(stored), store);
}

bool Vault::records_no_store(std::string_view stored) { return stored.starts_with(kLegacyPrefix); }

std::string Vault::open_legacy(std::string_view sealed_text) {
    const std::string sealed(sealed_text);
    // Before stores were recorded the key file won whenever it existed, even
    // when it was made after values had been sealed with the keyring's key
    // (one start with a silent keyring made it). So a value the key file
    // does not open may still be the keyring's.
    std::optional<Error> file_failure;
    try {
        if (auto key = file_key()) return open_bytes(sealed, *key);
    } catch (const Error& e) {
        file_failure = e;
    }
    if (auto key = keyring_key()) return open_bytes(sealed, *key);
    // Reached only when the keyring answered that it holds no key. If it gave no answer,
    // keyring_key() has already thrown and that error goes out instead of this one.
    if (file_failure) throw *file_failure;
    throw Error("protected value cannot be opened").caused_by("neither the desktop keyring nor a key file holds a data key");
}

// An empty result means the keyring answered and holds no key; no answer at all is an exception.
// Callers rely on the difference, because a new key may be made only in the first case.
std::optional<std::string> Vault::keyring_key() {
    if (keyring_key_) return keyring_key_;
    if (!keyring_) throw KeyringNoAnswer("no desktop keyring");
    auto answer = keyring_->lookup();
    switch (answer.status) {
        case Keyring::Status::Found:
            if (answer.key.size() != kKeySize) throw Error("the desktop keyring holds a damaged data key");
            keyring_key_ = std::move(answer.key);
            return keyring_key_;
        case Keyring::Status::Missing:
            return std::nullopt;
        case Keyring::Status::Unavailable:
            break;
    }
    throw KeyringNoAnswer(answer.reason);
}

std::string Vault::keyring_key_for_sealing() {
    if (auto key = keyring_key()) return *key;
    // The keyring answered that it holds no key: only then is one made.
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
        throw Error("failed to create secret key").caused_by("no random source");
    }
    // The key is cached only after the keyring has accepted it. Otherwise values could be sealed
    // with a key that is gone after a restart.
    auto answer = keyring_->store(key);
    if (answer.status != Keyring::Status::Found) throw KeyringNoAnswer(answer.reason);
    keyring_key_ = std::move(key);
    return *keyring_key_;
}

// Only a key that was found is cached; while there is none, each call reads the key file again.
std::optional<std::string> Vault::file_key() {
    if (!file_key_) file_key_ = key_file_.read();
    return file_key_;
}

}  // namespace vellora::services::secrets
