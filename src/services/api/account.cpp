/*
 * Talks to the account service and the Gml backend: sign-in, profile, registration, hardware
 * identifier and game sign-in. Each call registers the password or token it was given as a log
 * secret before it logs or sends anything, then posts or gets JSON. The two sign-ins also hand the
 * tokens of the answer to remember_tokens before logging it, and share one function that sorts
 * refusals into error kinds. No state is kept here between calls: fetch_me and submit_hwid take
 * the access token as an argument, such as the one login returns.
 */
#include "services/api/account.hpp"

#include <chrono>
#include <limits>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/api/service_client.hpp"
#include "services/hwid/hwid.hpp"
#include "storage/log.hpp"
#include "storage/log_secrets.hpp"

namespace vellora::services::api {
namespace {

// The body of an answer as JSON; nullopt when it is not JSON.
std::optional<json> try_parse(const std::string& body) {
    try {
        return parse_json(utf8_lossy(body));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// `first`, or `second` only when `first` is absent (a present first key of the
// wrong type is not replaced).
const json* first_or_else(const json& body, const char* first, const char* second) {
    if (const json* value = member(body, first)) return value;
    return member(body, second);
}

// Accepts only a JSON integer. A fraction such as 3600.0, a string such as "3600", a missing key
// or an unsigned value above the signed 64-bit maximum gives the default of 3600 seconds. A
// negative number is returned as it is and puts the expiry in the past.
std::int64_t session_seconds(const json& body) {
    const json* value = first_or_else(body, "expiresIn", "expires_in");
    if (value && value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            auto u = value->get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(u);
            }
        } else {
            return value->get<std::int64_t>();
        }
    }
    return kDefaultSessionSeconds;
}

std::int64_t now_unix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A hostile expiry must not overflow the clock arithmetic.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // The bound is moved by b instead of computing a + b, because signed overflow is undefined.
    // With b = 10, any a above max - 10 gives max; the next line mirrors this for negative b.
    if (b > 0 && a > max - b) return max;
    if (b < 0 && a < min - b) return min;
    return a + b;
}

// What a refused sign-in was refused for: a demanded or wrong two-factor
// code as the answer words it, a blocked account (403, or a code naming it),
// else wrong credentials (401, or a code naming them); any other status is
// just that.
ErrorKind refusal_kind(const http::Response& response, const json& answer, bool totp_sent) {
    // The two-factor check comes before the status, so a 401 or 403 that asks for a code is
    // reported as such and not as bad credentials or a blocked account.
    if (body_contains_totp_requirement(answer)) {
        return totp_sent ? ErrorKind::auth_totp_wrong : ErrorKind::auth_totp_required;
    }
    std::string code;
    if (const json* detail = member(answer, "detail")) {
        if (const std::string* text = string_member(*detail, "code")) code = to_lower_ascii(*text);
    }
    // The code was lowercased above, so "ACCOUNT_BLOCKED" matches "block" whatever the status. A
    // blocked account is tested before credentials: a 401 with that code still gives auth_blocked.
    if (response.status == 403 || contains(code, "block") || contains(code, "ban")) return ErrorKind::auth_blocked;
    if (response.status == 401 || contains(code, "credential")) return ErrorKind::auth_bad_credentials;
    return ErrorKind::http_status;
}

}  // namespace

models::AuthSession login(const http::Client& client, const config::EndpointConfig& endpoints,
                          const models::AuthPayload& payload) {
    std::string hwid = hwid::current_hwid();
    // An empty code counts as none: it is not sent, and a demand for one is then reported as
    // required rather than wrong.
    bool totp_present = payload.totp_code && !payload.totp_code->empty();
    add_log_secret(payload.password);
    json body = {{"login", payload.login}, {"password", payload.password}};
    if (totp_present) body["totp_code"] = *payload.totp_code;
    if (!hwid.empty()) body["hwid"] = hwid;
    log_debugf("[launcher.api] login start url={} login={} hwid_present={} totp_present={}", endpoints.login_url,
               payload.login, !hwid.empty(), totp_present);

    http::Response response = with_context("login request failed", [&] {
        return client.send(http::Request::post_json(endpoints.login_url, body).accept_json());
    });
    // The body is parsed before the status is looked at, because the kind of refusal depends on
    // its content. A refusal whose body is not JSON therefore ends in the parse error, without a
    // refusal kind.
    json answer = with_context("login response parse failed", [&] { return parse_json(utf8_lossy(response.body)); });
    // Must run before the log line below, which prints the answer.
    remember_tokens(answer);
    log_debugf("[launcher.api] login response status={} body={}", response.status_text(), to_compact(mask_tokens(answer)));

    if (!response.success()) {
        ErrorKind kind = refusal_kind(response, answer, totp_present);
        // The fixed text replaces the service's own message here, so a caller can recognise the
        // demand by comparing strings.
        if (kind == ErrorKind::auth_totp_required) throw Error(kind, kTotpRequired);
        throw Error(kind, extract_api_error_message(answer, "login failed"));
    }
    const json* access = first_or_else(answer, "accessToken", "access_token");
    // A successful status alone is not enough: without a string token there is no session to
    // return.
    if (!access || !access->is_string()) throw Error("missing access token");
    models::AuthSession session;
    session.access_token = access->get<std::string>();
    // The refresh token is optional. One that is absent or not a string leaves the field unset and
    // the sign-in still succeeds.
    if (const json* refresh = first_or_else(answer, "refreshToken", "refresh_token"); refresh && refresh->is_string()) {
        session.refresh_token = refresh->get<std::string>();
    }
    // Turns a lifetime into a point in time: at 1000 with 3600 seconds the session expires at
    // 4600. A huge lifetime stops at the 64-bit maximum instead of wrapping into the past.
    session.expires_at_unix = saturating_add(now_unix(), session_seconds(answer));
    session.login = payload.login;
    return session;
}

models::UserProfile fetch_me(const http::Client& client, const config::EndpointConfig& endpoints,
                             const std::string& access_token) {
    add_log_secret(access_token);
    log_debugf("[launcher.api] me start url={} token_present={}", endpoints.me_url, !is_blank(access_token));
    http::Response response = with_context("me request failed", [&] {
        return client.send(http::Request::get(endpoints.me_url).accept_json().bearer(access_token));
    });
    json answer = with_context("me parse failed", [&] { return parse_json(utf8_lossy(response.body)); });
    log_debugf("[launcher.api] me response status={} body={}", response.status_text(), to_compact(mask_tokens(answer)));
    if (!response.success()) throw Error(ErrorKind::http_status, "failed to fetch current user");
    // The profile may be wrapped in "user" or be the whole answer; both shapes are accepted.
    const json* user = member(answer, "user");
    return with_context("invalid user profile payload",
                        [&] { return models::UserProfile::from_json(user ? *user : answer); });
}

void register_account(const http::Client& client, const config::EndpointConfig& endpoints,
                      const models::RegisterPayload& payload) {
    add_log_secret(payload.password);
    add_log_secret(payload.confirm_password);
    json body = {{"nickname", payload.login},
                 {"email", payload.email},
                 {"password", payload.password},
                 {"password_confirm", payload.confirm_password}};
    http::Response response = with_context("register request failed", [&] {
        return client.send(http::Request::post_json(endpoints.register_url, body).accept_json());
    });
    // A success ends here with its body unread, so a malformed body cannot turn a created account
    // into an error.
    if (response.success()) return;
    // A refusal may carry a body that is not JSON, such as an HTML page. It becomes a JSON null,
    // so the caller still gets an http_status error rather than a parse error.
    json answer = try_parse(response.body).value_or(json(nullptr));
    throw Error(ErrorKind::http_status, extract_api_error_message(answer, "registration failed"));
}

void submit_hwid(const http::Client& client, const config::EndpointConfig& endpoints, const std::string& access_token) {
    submit_hwid(client, endpoints, access_token, kSubmitHwidTimeout);
}

void submit_hwid(const http::Client& client, const config::EndpointConfig& endpoints, const std::string& access_token,
                 std::chrono::milliseconds timeout) {
    std::string url = trim(endpoints.hwid_url);
    std::string hwid = hwid::current_hwid();
    add_log_secret(access_token);
    if (is_blank(access_token) || url.empty() || hwid.empty()) return;
    log_debugf("[launcher.api] submit_hwid start url={} hwid={}", endpoints.hwid_url, hwid);
    // Only a failure to send throws, with this context. The status is merely logged below, and a
    // body that is not JSON is logged as null.
    http::Response response = with_context("submit hwid request failed", [&] {
        return client.send(http::Request::post_json(endpoints.hwid_url, json{{"hwid", hwid}})
                               .accept_json()
                               .bearer(access_token)
                               .with_timeout(timeout));
    });
    json answer = try_parse(response.body).value_or(json(nullptr));
    log_debugf("[launcher.api] submit_hwid response status={} body={}", response.status_text(),
               to_compact(mask_tokens(answer)));
}

json fetch_gml_session(const http::Client& client, const config::EndpointConfig& endpoints,
                       const models::GmlCredentials& credentials) {
    std::string hwid = hwid::current_hwid();
    add_log_secret(credentials.password);
    log_debugf("[launcher.api] gml signin request start url={} login={} hwid_present={}", endpoints.gml_signin_url,
               credentials.login, !hwid.empty());
    auto request = http::Request::post_json(endpoints.gml_signin_url,
                                            json{{"login", credentials.login}, {"password", credentials.password}})
                       .accept_json()
                       .with_timeout(kGmlSigninTimeout);
    // The identifier travels as a header here, while login puts it in the body. Without one the
    // header is left out rather than sent empty.
    if (!hwid.empty()) request.header("X-HWID", hwid);
    http::Response response = with_context("gml signin request failed", [&] { return client.send(request); });
    json answer = with_context("invalid gml signin payload", [&] { return parse_json(utf8_lossy(response.body)); });
    // The game's access token: the game prints it in its own output.
    remember_tokens(answer);
    log_debugf("[launcher.api] gml signin response status={} body={}", response.status_text(),
               to_compact(mask_tokens(answer)));
    if (!response.success()) {
        // This request never carries a two-factor code, so a demand for one is always
        // auth_totp_required, never auth_totp_wrong.
        throw Error(refusal_kind(response, answer, false), extract_api_error_message(answer, "gml signin failed"));
    }
    return answer;
}

}  // namespace vellora::services::api
