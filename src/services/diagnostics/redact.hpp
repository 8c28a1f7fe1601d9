#pragma once
// Removes secrets from what goes into a diagnostic bundle: the exact values
// the launcher holds (tokens, the saved password, the e-mail, the hardware
// id) wherever they appear, and anything shaped like one (a value under a
// key that names a secret, a bearer token, a game's --accessToken, an
// e-mail address, a 64-digit upper-case hardware id, a sealed value).
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace vellora::services::diagnostics {

inline constexpr const char* kRedacted = "[redacted]";

class Redactor {
public:
    // An exact value to remove; values shorter than 3 characters are too
    // common to tell apart and are left to the patterns.
    void add_secret(std::string value);

    std::string text(std::string_view input) const;
    // Values under secret-named keys go whole; every other string is
    // passed through `text`.
    ordered_json document(const ordered_json& value) const;

    // The secrets of the player signed in on this computer: the stored
    // session, saved credentials and profile, and the hardware id.
    static Redactor for_this_computer();

private:
    std::vector<std::string> secrets_;
};

// True for keys such as "accessToken", "refresh_token", "password",
// "totpCode", "email", "hwid", "Authorization".
bool is_secret_key(std::string_view key);

}  // namespace vellora::services::diagnostics
