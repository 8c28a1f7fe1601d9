/*
 * Plain aggregates that hold account data, each with a static from_json and a member to_json. That
 * pair is what lets FieldCodec treat a record as a field type, so one record can nest in another,
 * as AuthResult does. The from_json bodies use designated initialisers, so reordering members here
 * means reordering them there too.
 */
#pragma once
// Account records: the session and profile of the signed-in player, the stored
// Gml credentials, and the sign-in and registration payloads sent by the UI.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace vellora::models {

struct AuthSession {
    std::string access_token;
    // Empty for both a missing key and an explicit null; an empty string stays a value of its own.
    std::optional<std::string> refresh_token;
    std::int64_t expires_at_unix = 0;
    std::optional<std::string> login;

    static AuthSession from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const AuthSession&) const = default;
};

struct UserProfile {
    std::optional<std::int64_t> id;
    std::optional<std::string> uuid;
    std::optional<std::string> nickname;
    std::optional<std::string> email;
    std::optional<std::int64_t> role_id;
    std::optional<std::string> role_name;
    std::optional<std::string> role_color;
    // Whole JSON numbers are accepted too and converted, so 5 becomes 5.0.
    std::optional<double> money;
    std::optional<json> donate_roles;  // array of any JSON values, passed through

    static UserProfile from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const UserProfile&) const = default;
};

struct GmlCredentials {
    std::string login;
    std::string password;

    static GmlCredentials from_json(const json& value);
    ordered_json to_json() const;
    bool operator==(const GmlCredentials&) const = default;
};

// Has no equality operator, unlike the two records it holds; compare the members instead.
struct AuthResult {
    AuthSession session;
    UserProfile profile;

    static AuthResult from_json(const json& value);
    ordered_json to_json() const;
};

struct AuthPayload {
    std::string login;
    std::string password;
    // Applies only to a payload built in code, as from_json requires the key.
    bool remember = false;
    std::optional<std::string> totp_code;

    static AuthPayload from_json(const json& value);
    ordered_json to_json() const;
};

struct RegisterPayload {
    std::string login;
    std::string email;
    std::string password;
    std::string confirm_password;

    static RegisterPayload from_json(const json& value);
    ordered_json to_json() const;
};

}  // namespace vellora::models
