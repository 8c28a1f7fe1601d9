#include "services/secrets/secrets.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/error.hpp"
#include "storage/storage.hpp"

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>
#endif

namespace vellora::services::secrets {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

std::atomic<KeyBackend> g_backend{KeyBackend::Automatic};

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

void require_key(const std::string& key) {
    if (key.size() != kKeySize) throw Error("secret key has the wrong size");
}

std::string seal(std::string_view plain, const std::string& key) {
    require_key(key);
    std::string out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    if (RAND_bytes(bytes, kNonceSize) != 1) throw Error("failed to protect secret: no random source");
    CipherContext c;
    int len = 0;
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
              EVP_EncryptUpdate(c.ctx, bytes + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(c.ctx, bytes + kNonceSize + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, bytes + kNonceSize + plain.size()) == 1;
    if (!ok) throw Error("failed to protect secret");
    return out;
}

std::string open(const std::string& sealed, const std::string& key) {
    require_key(key);
    if (sealed.size() < kNonceSize + kTagSize) throw Error("protected value is damaged");
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    std::size_t text_size = sealed.size() - kNonceSize - kTagSize;
    std::string plain(text_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::string tag = sealed.substr(kNonceSize + text_size);
    CipherContext c;
    int len = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
              EVP_DecryptUpdate(c.ctx, out, &len, bytes + kNonceSize, static_cast<int>(text_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, out + len, &len) == 1;
    // A failed tag check means a changed value or another user's key; either
    // way the bytes are not the secret.
    if (!ok) throw Error("protected value is damaged or was sealed with another key");
    return plain;
}

std::string payload_of(std::string_view stored) {
    std::string sealed;
    if (!base64_decode(stored.substr(kProtectedPrefix.size()), sealed)) throw Error("protected value is damaged");
    return sealed;
}

#ifdef _WIN32
std::string last_error_text() { return fmt::format("Windows error {}", GetLastError()); }

std::string dpapi_protect(std::string_view plain) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Vellora Launcher", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw Error("failed to protect secret").caused_by(last_error_text());
    }
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return std::string(kProtectedPrefix) + base64_encode(blob);
}

std::string dpapi_unprotect(std::string_view stored) {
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
#endif

}  // namespace

void set_key_backend(KeyBackend backend) { g_backend.store(backend); }

std::shared_ptr<KeyStore> current_key_store() {
    auto file = storage::app_dir() / kKeyFileName;
    if (g_backend.load() == KeyBackend::KeyFile) return key_file_store(file);
    // A key file, once made, stays the key: switching to the Secret Service
    // later would make every value sealed under the file unreadable.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return key_file_store(file);
    // The service is asked once per process; its answer (or its silence) holds.
    static std::once_flag once;
    static std::shared_ptr<KeyStore> service;
    std::call_once(once, [] { service = secret_service_store(); });
    if (service) return service;
    return key_file_store(file);
}

bool is_protected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

std::string protect(std::string_view plain, KeyStore& keys) {
    return std::string(kProtectedPrefix) + base64_encode(seal(plain, keys.data_key()));
}

std::string unprotect(std::string_view stored, KeyStore& keys) {
    if (!is_protected(stored)) return std::string(stored);
    std::string sealed = payload_of(stored);
    return open(sealed, keys.data_key());
}

std::string protect(std::string_view plain) {
#ifdef _WIN32
    return dpapi_protect(plain);
#else
    return protect(plain, *current_key_store());
#endif
}

std::string unprotect(std::string_view stored) {
#ifdef _WIN32
    return dpapi_unprotect(stored);
#else
    if (!is_protected(stored)) return std::string(stored);
    return unprotect(stored, *current_key_store());
#endif
}

std::string base64_encode(std::string_view bytes) {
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
        bool padding = c == '=' && i >= text.size() - 2 && (i == text.size() - 1 || text[i + 1] == '=');
        if (!alphabet && !padding) return false;
    }
    std::string decoded(3 * (text.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    decoded.resize(static_cast<std::size_t>(n) - pad);
    // One text per value: stray bits in the last character are damage too.
    if (base64_encode(decoded) != text) return false;
    out = std::move(decoded);
    return true;
}

}  // namespace vellora::services::secrets
