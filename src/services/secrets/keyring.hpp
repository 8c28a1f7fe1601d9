#pragma once
// The desktop keyring (Secret Service: GNOME Keyring, KWallet) as the home of
// the per-user data key. The vault reaches it only through this interface;
// the one real implementation talks to the Secret Service through libsecret.
#include <chrono>
#include <memory>
#include <string>

namespace vellora::services::secrets {

inline constexpr std::chrono::milliseconds kKeyringTimeout{5000};

class Keyring {
public:
    enum class Status {
        Found,        // the keyring answered with the data key
        Missing,      // the keyring answered: it holds no data key
        Unavailable,  // no answer in time, a locked keyring, an error or no keyring at all
    };
    struct Answer {
        Status status = Status::Unavailable;
        std::string key;     // Found: the data key
        std::string reason;  // Unavailable: why, for the log
    };

    virtual ~Keyring() = default;
    // Looks the data key up; never creates one. Every call ends: a keyring
    // that does not answer within its time limit is Unavailable.
    virtual Answer lookup() = 0;
    // Keeps `key` as the data key: Found on success, else Unavailable.
    virtual Answer store(const std::string& key) = 0;
};

// The Secret Service on the session bus. Unavailable without an announced
// bus (libsecret would try to start one), in a build without libsecret, when
// the key's item is locked, and when a call outlives `timeout`. A key it
// found is kept for the life of the process.
std::shared_ptr<Keyring> secret_service_keyring(std::chrono::milliseconds timeout = kKeyringTimeout);

}  // namespace vellora::services::secrets
