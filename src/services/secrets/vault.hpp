#pragma once
// Seals and opens secret values with the data key of one of two stores, the
// desktop keyring or the key file, and records the store in the value (see
// secrets.hpp for the forms).
//
// Opening never makes a key and never changes a file. A value sealed in the
// keyring while the keyring does not answer fails with kKeyringNoAnswer, a
// retryable error: the value stays as it is and opens once the keyring is
// back. Sealing uses the keyring when it answers, else the key file; a value
// moves from one store to the other only through `reseal`.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "services/secrets/key_file.hpp"
#include "services/secrets/keyring.hpp"

namespace vellora::services::secrets {

enum class Store { Keyring, KeyFile };

// The sealed bytes of a stored value, whatever its prefix; throws "protected
// value is damaged". The sealing itself is vault_posix.cpp (keyring or key
// file) or vault_win.cpp (DPAPI).
std::string sealed_payload(std::string_view stored);

inline constexpr const char* kKeyringNoAnswer = "the desktop keyring did not answer; unlock it and try again";
// A value sealed with the key file while there is no key file: it can never
// be opened again (the file's path is the cause).
inline constexpr const char* kKeyFileMissing = "the key file is missing";

// The errors of those two messages, thrown as these types so that callers
// tell them apart by type (`reason` is the cause below the message).
class KeyringNoAnswer : public Error {
public:
    explicit KeyringNoAnswer(std::string reason) : Error(kKeyringNoAnswer) { caused_by(std::move(reason)); }
};
class KeyFileMissing : public Error {
public:
    explicit KeyFileMissing(std::string path) : Error(kKeyFileMissing) { caused_by(std::move(path)); }
};

class Vault {
public:
    // `keyring` may be null: no keyring at all.
    Vault(std::shared_ptr<Keyring> keyring, std::filesystem::path key_file)
        : keyring_(std::move(keyring)), key_file_(std::move(key_file)) {}

    // Where new values go: the keyring when it answers (with its key, or
    // taking a new one), else the key file. Decided once per vault, so one
    // sign-in waits for a silent keyring at most once.
    Store sealing_store();

    std::string seal(std::string_view plain);
    std::string seal(std::string_view plain, Store store);

    // The plain value of a sealed one; any other value unchanged. Errors:
    // kKeyringNoAnswer (retryable), kKeyFileMissing, or damage / another
    // missing key (not).
    std::string open(std::string_view stored);

    // `stored` sealed in `store`: opened with its own store's key and sealed
    // again with the other's. A value already recorded in `store` is returned
    // as it is.
    std::string reseal(std::string_view stored, Store store);

    // Whether `stored` was sealed before values recorded their store, and so
    // belongs in sealing_store() by `reseal`. Never on Windows: there the
    // one store is DPAPI's.
    static bool records_no_store(std::string_view stored);

private:
    // Reading: the keyring's key or an Error; Missing is nullopt.
    std::optional<std::string> keyring_key();
    std::string keyring_key_for_sealing();
    std::optional<std::string> file_key();
    std::string open_legacy(std::string_view stored);

    std::shared_ptr<Keyring> keyring_;
    KeyFile key_file_;
    std::optional<Store> sealing_store_;
    std::optional<std::string> keyring_key_;
    std::optional<std::string> file_key_;
};

}  // namespace vellora::services::secrets
