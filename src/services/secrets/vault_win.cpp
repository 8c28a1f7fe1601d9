// Windows: DPAPI seals per user; there is one store and no key to keep.
#include "services/secrets/vault.hpp"

#include <windows.h>
#include <dpapi.h>

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {
namespace {

std::string last_error_text() { return fmt::format("Windows error {}", GetLastError()); }

}  // namespace

Store Vault::sealing_store() { return Store::KeyFile; }

std::string Vault::seal(std::string_view plain) { return seal(plain, Store::KeyFile); }

// The store argument is ignored, and the result carries the legacy prefix, which names no store.
std::string Vault::seal(std::string_view plain, Store) {
    // DATA_BLOB takes a non-const pointer even for input, hence the cast; CryptProtectData does
    // not write to it.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    // With UI forbidden the call fails instead of opening a prompt.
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
    std::string sealed = sealed_payload(stored);
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw Error("protected value is damaged or was sealed with another key").caused_by(last_error_text());
    }
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // DPAPI allocated this buffer and it holds the plain secret, so it is wiped before LocalFree
    // gives the memory back.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

// False even for values with the legacy prefix: with a single store here, a missing store name
// leaves nothing to settle.
bool Vault::records_no_store(std::string_view) { return false; }

std::string Vault::reseal(std::string_view stored, Store) {
    // Protected values are already in the one form used here, so only plain text gets sealed.
    if (is_protected(stored)) return std::string(stored);
    return seal(stored);
}

}  // namespace vellora::services::secrets
