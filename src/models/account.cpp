/*
 * Converts the account records between JSON and their structs. Each from_json wraps the value in a
 * FieldReader, which throws unless it is an object, then fills the members in declaration order,
 * so the first bad field is the one reported. Each to_json writes the same camelCase keys, with
 * null for an absent optional, which reads back as absent.
 */
#include "models/account.hpp"

#include "models/fields.hpp"

namespace vellora::models {

// The expiry must be a JSON integer that fits a signed 64-bit value: 1700000000 is accepted, while
// 1700000000.5 or the string "1700000000" throws.
AuthSession AuthSession::from_json(const json& value) {
    FieldReader r(value, "AuthSession");
    return {
        .access_token = r.required<std::string>("accessToken"),
        .refresh_token = r.optional<std::string>("refreshToken"),
        .expires_at_unix = r.required<std::int64_t>("expiresAtUnix"),
        .login = r.optional<std::string>("login"),
    };
}

ordered_json AuthSession::to_json() const {
    return FieldWriter()
        .add("accessToken", access_token)
        .add("refreshToken", refresh_token)
        .add("expiresAtUnix", expires_at_unix)
        .add("login", login)
        .done();
}

// No field is required, so an empty object gives a profile with nothing set, but a present field
// of the wrong type still throws.
UserProfile UserProfile::from_json(const json& value) {
    FieldReader r(value, "UserProfile");
    std::optional<json> donate_roles;
    // Reading a vector first makes a non-array throw, while the elements may be of any type. The
    // vector is then wrapped back into one JSON array, so ["vip", 3] is kept as it came.
    if (auto roles = r.optional<std::vector<json>>("donateRoles")) donate_roles = json(*roles);
    return {
        .id = r.optional<std::int64_t>("id"),
        .uuid = r.optional<std::string>("uuid"),
        .nickname = r.optional<std::string>("nickname"),
        .email = r.optional<std::string>("email"),
        .role_id = r.optional<std::int64_t>("roleId"),
        .role_name = r.optional<std::string>("roleName"),
        .role_color = r.optional<std::string>("roleColor"),
        .money = r.optional<double>("money"),
        .donate_roles = std::move(donate_roles),
    };
}

// A non-finite money value is written as null and so reads back as absent.
ordered_json UserProfile::to_json() const {
    return FieldWriter()
        .add("id", id)
        .add("uuid", uuid)
        .add("nickname", nickname)
        .add("email", email)
        .add("roleId", role_id)
        .add("roleName", role_name)
        .add("roleColor", role_color)
        .add("money", money)
        .add("donateRoles", donate_roles)
        .done();
}

GmlCredentials GmlCredentials::from_json(const json& value) {
    FieldReader r(value, "GmlCredentials");
    return {.login = r.required<std::string>("login"), .password = r.required<std::string>("password")};
}

ordered_json GmlCredentials::to_json() const {
    return FieldWriter().add("login", login).add("password", password).done();
}

// Both parts are parsed by their own from_json. A failure inside one is rethrown under its key, so
// a session without accessToken reports an invalid value for session, with the missing field as
// its cause.
AuthResult AuthResult::from_json(const json& value) {
    FieldReader r(value, "AuthResult");
    return {.session = r.required<AuthSession>("session"), .profile = r.required<UserProfile>("profile")};
}

ordered_json AuthResult::to_json() const {
    return FieldWriter().add("session", session).add("profile", profile).done();
}

AuthPayload AuthPayload::from_json(const json& value) {
    FieldReader r(value, "AuthPayload");
    // The remember flag has no fallback here: a payload that leaves it out is refused, despite the
    // member's default of false.
    return {
        .login = r.required<std::string>("login"),
        .password = r.required<std::string>("password"),
        .remember = r.required<bool>("remember"),
        .totp_code = r.optional<std::string>("totpCode"),
    };
}

ordered_json AuthPayload::to_json() const {
    return FieldWriter()
        .add("login", login)
        .add("password", password)
        .add("remember", remember)
        .add("totpCode", totp_code)
        .done();
}

// The two passwords are only read, not compared; a mismatch passes through.
RegisterPayload RegisterPayload::from_json(const json& value) {
    FieldReader r(value, "RegisterPayload");
    return {
        .login = r.required<std::string>("login"),
        .email = r.required<std::string>("email"),
        .password = r.required<std::string>("password"),
        .confirm_password = r.required<std::string>("confirmPassword"),
    };
}

ordered_json RegisterPayload::to_json() const {
    return FieldWriter()
        .add("login", login)
        .add("email", email)
        .add("password", password)
        .add("confirmPassword", confirm_password)
        .done();
}

}  // namespace vellora::models
