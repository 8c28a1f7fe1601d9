#pragma once
// Secrets at rest (tokens, the stored password). A protected value is the
// text "vlr1:" followed by base64 of the sealed bytes; anything else is a
// value written before protection existed and is used as it stands.
//
// Linux: AES-256-GCM (nonce | ciphertext | tag) under a per-user data key kept
// in the Secret Service when one answers, else in a 0600 key file of the
// application directory. Windows: DPAPI (per-user) behind the same calls.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::services::secrets {

inline constexpr std::string_view kProtectedPrefix = "vlr1:";
inline constexpr const char* kKeyFileName = "data.key";
inline constexpr std::size_t kKeySize = 32;

// Where the per-user data key lives.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    // The data key (kKeySize bytes), created and stored on first use.
    // Throws Error when the key can be neither read nor created.
    virtual std::string data_key() = 0;
    virtual std::string describe() const = 0;
};

// A key kept in a file readable by its owner only.
std::shared_ptr<KeyStore> key_file_store(std::filesystem::path path);

// The key kept in the desktop's Secret Service; nullptr when the build has
// no libsecret, no session bus is announced, or the service does not answer
// within `timeout` (a locked keyring that never gets unlocked must not hang
// a sign-in).
std::shared_ptr<KeyStore> secret_service_store(std::chrono::milliseconds timeout = std::chrono::seconds(5));

enum class KeyBackend {
    Automatic,  // an existing key file, else the Secret Service, else a new key file
    KeyFile,    // always the key file of the application directory
};
// Process-wide choice; tests pin the key file.
void set_key_backend(KeyBackend backend);

// The key store the process uses now (the key file follows the current
// application directory).
std::shared_ptr<KeyStore> current_key_store();

bool is_protected(std::string_view stored);

// Seals `plain`; throws Error when no key is available.
std::string protect(std::string_view plain, KeyStore& keys);
// Opens a protected value, or returns any other value unchanged. A protected
// value that does not open (damaged, or sealed under another key) throws
// Error: it is never passed on as if it were the secret.
std::string unprotect(std::string_view stored, KeyStore& keys);

// The same with the process's protection (DPAPI on Windows).
std::string protect(std::string_view plain);
std::string unprotect(std::string_view stored);

// Base64 (standard alphabet, padded); decode returns false on any bad input.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& out);

}  // namespace vellora::services::secrets
