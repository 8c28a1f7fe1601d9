#pragma once
// The three account files of the application directory. The session's tokens
// and the stored password are sealed on write and opened on read (see
// services/secrets); callers always see plain values.
#include <optional>
#include <string>

#include "models/account.hpp"

namespace vellora::services::api {

inline constexpr const char* kSessionFile = "session.json";
inline constexpr const char* kProfileFile = "profile.json";
inline constexpr const char* kGmlAuthFile = "gml_auth.json";

// The message when a stored secret was sealed with a key file that is gone.
inline constexpr const char* kSignInKeyMissing =
    "the saved sign-in cannot be opened: its key data.key is missing; sign in again";

// Missing file: nullopt. Unreadable, invalid or damaged secret: Error naming
// the file. A secret whose keyring does not answer: the retryable
// secrets::kKeyringNoAnswer as the outermost message; one whose key file is
// gone: kSignInKeyMissing. Either way the file is left as it was.
std::optional<models::AuthSession> read_stored_session();
std::optional<models::UserProfile> read_stored_profile();
std::optional<models::GmlCredentials> read_stored_credentials();
// The login of gml_auth.json without opening its password; nullopt when
// there is no file or no login in it.
std::optional<std::string> read_stored_credentials_login();

void write_stored_session(const models::AuthSession& session);
void write_stored_profile(const models::UserProfile& profile);
void write_stored_credentials(const models::GmlCredentials& credentials);

// What a successful sign-in leaves on disk, replacing whatever an earlier
// sign-in left: the credentials, the profile and, when the player asked to
// be remembered, the session. The remembered session of any earlier sign-in
// is removed first, so that it can never be read together with this
// sign-in's profile and credentials, even when a later write fails. All
// secrets are sealed (in one store) before any file is touched.
void store_sign_in(const models::GmlCredentials& credentials, const models::UserProfile& profile,
                   const std::optional<models::AuthSession>& remembered);

// Seals again, in the store new values go to, the secrets of session.json
// and gml_auth.json that were written before the store was recorded.
// Without such secrets nothing is asked or written. A failure leaves the
// files as they were, still readable.
void reseal_unrecorded_secrets();

}  // namespace vellora::services::api
