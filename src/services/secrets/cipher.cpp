/*
 * Encrypts and decrypts short values with AES-256-GCM through OpenSSL. A sealed value is one byte
 * string laid out as nonce, ciphertext and tag, so opening it needs nothing but that string and
 * the same key. Both directions check the key length first and throw on any failure. A change to
 * the layout or the sizes makes values sealed earlier unreadable.
 */
#include "services/secrets/cipher.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// Ties the OpenSSL context to the scope, so it is freed on the throwing paths too. Allocation may
// fail and leave null, which is why both callers test ctx first; freeing null does nothing.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// OpenSSL receives only a pointer to the key and reads as many bytes as the cipher needs, so a
// shorter string would be read past its end.
void require_key(const std::string& key) {
    if (key.size() != kKeySize) throw Error("secret key has the wrong size");
}

}  // namespace

std::string seal_bytes(std::string_view plain, const std::string& key) {
    require_key(key);
    // The buffer gets its final size at once. A 5-byte secret takes 12 + 5 + 16 = 33 bytes: nonce
    // at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32.
    std::string out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // A fresh nonce is drawn for each call, because GCM loses its protection when a nonce repeats
    // under one key. Sealing the same text twice therefore gives different results.
    if (RAND_bytes(bytes, kNonceSize) != 1) throw Error("failed to protect secret: no random source");
    CipherContext c;
    int len = 0;
    // The order is fixed: choose the cipher, set the nonce length, then supply key and nonce. The
    // tag exists only after the final step. The && chain stops at the first failure.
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

std::string open_bytes(const std::string& sealed, const std::string& key) {
    require_key(key);
    // Without this check the unsigned subtraction below would wrap to a huge size. Exactly 28
    // bytes is valid and opens to an empty text.
    if (sealed.size() < kNonceSize + kTagSize) throw Error("protected value is damaged");
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    std::size_t text_size = sealed.size() - kNonceSize - kTagSize;
    std::string plain(text_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The tag is copied out because the control call takes a pointer to non-const data, while
    // `sealed` is const.
    std::string tag = sealed.substr(kNonceSize + text_size);
    CipherContext c;
    int len = 0;
    // The update step already writes plaintext, but nothing is verified until the final step
    // compares the tag, which must be set before it. The text is therefore returned only when the
    // whole chain succeeded.
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
              EVP_DecryptUpdate(c.ctx, out, &len, bytes + kNonceSize, static_cast<int>(text_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, out + len, &len) == 1;
    // A failed tag check means a changed value or another key; either way
    // the bytes are not the secret.
    if (!ok) throw Error("protected value is damaged or was sealed with another key");
    return plain;
}

}  // namespace vellora::services::secrets
