#pragma once
// The three account files of the application directory. The session's tokens
// and the stored password are sealed on write and opened on read (see
// services/secrets); callers always see plain values.
#include <optional>

#include "models/account.hpp"

namespace vellora::services::api {

inline constexpr const char* kSessionFile = "session.json";
inline constexpr const char* kProfileFile = "profile.json";
inline constexpr const char* kGmlAuthFile = "gml_auth.json";

// Missing file: nullopt. Unreadable, invalid or damaged secret: Error naming
// the file.
std::optional<models::AuthSession> read_stored_session();
std::optional<models::UserProfile> read_stored_profile();
std::optional<models::GmlCredentials> read_stored_credentials();

void write_stored_session(const models::AuthSession& session);
void write_stored_profile(const models::UserProfile& profile);
void write_stored_credentials(const models::GmlCredentials& credentials);

}  // namespace vellora::services::api
