/*
 * Creates Ed25519 key pairs, derives the public key from a private PEM and signs files. Both
 * functions that take a PEM load it through the same reader, which rejects other key types, and
 * both that return a public key encode it through the same helper. OpenSSL objects sit in
 * unique_ptrs, so they are freed when a step fails.
 */
#include "services/updater/signing.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "core/error.hpp"
#include "platform/mapped_file.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::updater {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key read_private_key(const std::string& pem) {
    // The BIO reads straight from the string without copying it, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) fail("the signing key is not a PEM private key");
    // The PEM reader accepts other key types too, such as RSA, so the type is checked separately.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) fail("the signing key is not an Ed25519 key");
    return key;
}

std::string raw_public_key(EVP_PKEY* key) {
    std::string raw(32, '\0');
    std::size_t size = raw.size();
    // On input size is the room in the buffer, on output the number of bytes written.
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 || size != 32) {
        fail("cannot read the public half of the signing key");
    }
    return secrets::base64_encode(raw);
}

}  // namespace

SigningKey generate_signing_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (!key) fail("failed to generate an Ed25519 key");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher is passed, so the PEM is written unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("failed to write the Ed25519 key");
    }
    char* data = nullptr;
    // data points into memory owned by the BIO, so it is copied into the result before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return {.private_pem = std::string(data, static_cast<std::size_t>(size)), .public_key = raw_public_key(key.get())};
}

std::string public_key_of(const std::string& private_pem) {
    Key key = read_private_key(private_pem);
    return raw_public_key(key.get());
}

std::string sign_file(const std::filesystem::path& file, const std::string& private_pem) {
    Key key = read_private_key(private_pem);
    platform::MappedFile message(file);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // Ed25519 does its own hashing, so the digest stays null, and OpenSSL signs the message in one
    // call, which is why the whole file is mapped.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, message.data(),
                       message.size()) != 1) {
        fail("failed to sign {}", platform::path_text(file));
    }
    signature.resize(size);
    return secrets::base64_encode(signature);
}

}  // namespace vellora::services::updater
