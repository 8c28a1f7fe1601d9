/*
 * Tells sealed values from plain ones by their prefix, hands out the keyring the process uses, and
 * converts between bytes and strict base64. Sealing and opening go through a new vault per call,
 * built over the current keyring and the key file; a plain value passes through unprotect without
 * touching either. The chosen keyring is shared state behind a mutex, and replacing it does not
 * affect callers that already hold the earlier one.
 */
#include "services/secrets/secrets.hpp"

#include <openssl/evp.h>

#include <mutex>

#include "storage/storage.hpp"

namespace vellora::services::secrets {
namespace {

struct KeyringCell {
    std::mutex mutex;
    std::shared_ptr<Keyring> chosen;  // set by a test; null: the Secret Service
};

KeyringCell& keyring_cell() {
    static KeyringCell cell;
    return cell;
}

}  // namespace

bool is_protected(std::string_view stored) {
    return stored.starts_with(kLegacyPrefix) || stored.starts_with(kKeyringPrefix) || stored.starts_with(kKeyFilePrefix);
}

std::optional<Store> sealed_in(std::string_view stored) {
    if (stored.starts_with(kKeyringPrefix)) return Store::Keyring;
    if (stored.starts_with(kKeyFilePrefix)) return Store::KeyFile;
    return std::nullopt;
}

void set_keyring(std::shared_ptr<Keyring> keyring) {
    auto& cell = keyring_cell();
    std::lock_guard lock(cell.mutex);
    cell.chosen = std::move(keyring);
}

std::shared_ptr<Keyring> current_keyring() {
    auto& cell = keyring_cell();
    {
        std::lock_guard lock(cell.mutex);
        if (cell.chosen) return cell.chosen;
    }
    // One per process, so a key it found is not looked up again.
    static const std::shared_ptr<Keyring> desktop = secret_service_keyring();
    return desktop;
}

Vault current_vault() { return Vault(current_keyring(), storage::app_dir() / kKeyFileName); }

std::string protect(std::string_view plain) { return current_vault().seal(plain); }

std::string unprotect(std::string_view stored) {
    if (!is_protected(stored)) return std::string(stored);
    return current_vault().open(stored);
}

std::string base64_encode(std::string_view bytes) {
    // Four characters for each started group of three bytes: 32 bytes give 4 * 11 = 44. The NUL
    // that EVP_EncodeBlock adds falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool base64_decode(std::string_view text, std::string& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding may stand only in the last two places, and in the first of them only before
        // another '=': "QQ==" passes, "QQ=A" does not. The length is at least 4 here, so the
        // subtraction cannot wrap.
        bool padding = c == '=' && i >= text.size() - 2 && (i == text.size() - 1 || text[i + 1] == '=');
        if (!alphabet && !padding) return false;
    }
    std::string decoded(3 * (text.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    // A 44-character key ends in one '=', so 33 decoded bytes less 1 leave 32.
    decoded.resize(static_cast<std::size_t>(n) - pad);
    // One text per value: stray bits in the last character are damage too.
    if (base64_encode(decoded) != text) return false;
    // Assigned only after the last check, so a failed decode leaves `out` as it was.
    out = std::move(decoded);
    return true;
}

}  // namespace vellora::services::secrets
