#include "services/secrets/vault.hpp"

#include <openssl/rand.h>

#include "core/error.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/cipher.hpp"
#include "services/secrets/secrets.hpp"
#include "storage/log.hpp"

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>
#endif

namespace vellora::services::secrets {
namespace {

std::string payload_of(std::string_view stored) {
    std::string sealed;
    // Every prefix has the same length.
    if (!base64_decode(stored.substr(kLegacyPrefix.size()), sealed)) throw Error("protected value is damaged");
    return sealed;
}

}  // namespace

#ifndef _WIN32

namespace {

std::string_view prefix_of(Store store) { return store == Store::Keyring ? kKeyringPrefix : kKeyFilePrefix; }

}  // namespace

Store Vault::sealing_store() {
    if (sealing_store_) return *sealing_store_;
    sealing_store_ = Store::KeyFile;
    try {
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
    std::string sealed = payload_of(stored);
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
    if (sealed_in(stored) == store) return std::string(stored);
    return seal(open(stored), store);
}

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
    if (file_failure) throw *file_failure;
    throw Error("protected value cannot be opened").caused_by("neither the desktop keyring nor a key file holds a data key");
}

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
    auto answer = keyring_->store(key);
    if (answer.status != Keyring::Status::Found) throw KeyringNoAnswer(answer.reason);
    keyring_key_ = std::move(key);
    return *keyring_key_;
}

std::optional<std::string> Vault::file_key() {
    if (!file_key_) file_key_ = key_file_.read();
    return file_key_;
}

#else  // Windows: DPAPI seals per user; there is one store and no key to keep.

namespace {

std::string last_error_text() { return fmt::format("Windows error {}", GetLastError()); }

}  // namespace

Store Vault::sealing_store() { return Store::KeyFile; }

std::string Vault::seal(std::string_view plain) { return seal(plain, Store::KeyFile); }

std::string Vault::seal(std::string_view plain, Store) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Vellora Launcher", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw Error("failed to protect secret").caused_by(last_error_text());
    }
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return std::string(kLegacyPrefix) + base64_encode(blob);
}

std::string Vault::open(std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    std::string sealed = payload_of(stored);
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw Error("protected value is damaged or was sealed with another key").caused_by(last_error_text());
    }
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

std::string Vault::reseal(std::string_view stored, Store) {
    if (is_protected(stored)) return std::string(stored);
    return seal(stored);
}

#endif

}  // namespace vellora::services::secrets
