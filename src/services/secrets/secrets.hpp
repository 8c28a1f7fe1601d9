#pragma once
// Secrets at rest (tokens, the stored password). A protected value is a
// prefix naming where its key lives, then base64 of the sealed bytes:
//
//   "vlk1:"  sealed with the data key kept in the desktop keyring
//   "vlf1:"  sealed with the data key of the 0600 key file "data.key"
//   "vlr1:"  written before the store was recorded: either key may open it
//            (on Windows: DPAPI, the only protection there)
//
// Anything else is a value written before protection existed and is used as
// it stands. Linux seals with AES-256-GCM (see vault.hpp for which store is
// used and what happens when the keyring does not answer); Windows with DPAPI
// behind the same calls.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/secrets/keyring.hpp"
#include "services/secrets/vault.hpp"

namespace vellora::services::secrets {

inline constexpr std::string_view kLegacyPrefix = "vlr1:";
inline constexpr std::string_view kKeyringPrefix = "vlk1:";
inline constexpr std::string_view kKeyFilePrefix = "vlf1:";
inline constexpr const char* kKeyFileName = "data.key";
inline constexpr std::size_t kKeySize = 32;

bool is_protected(std::string_view stored);
// The store recorded in a protected value; nullopt for "vlr1:" and plain values.
std::optional<Store> sealed_in(std::string_view stored);

// The keyring of the process: the desktop's Secret Service, or the one a
// test set (nullptr sets the Secret Service back).
void set_keyring(std::shared_ptr<Keyring> keyring);
std::shared_ptr<Keyring> current_keyring();

// A vault over the process's keyring and the key file of the current
// application directory.
Vault current_vault();

// One value with a fresh vault (DPAPI on Windows).
std::string protect(std::string_view plain);
std::string unprotect(std::string_view stored);

// Base64 (standard alphabet, padded); decode returns false on any bad input.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& out);

}  // namespace vellora::services::secrets
