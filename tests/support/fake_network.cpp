/*
 * Plays the web services that the launcher talks to: sign-in, profile, registration, server status
 * and a second sign-in. Routes are installed on construction and look up accounts and scripted
 * answers at request time, so a test can change them while the server runs. env gives the
 * variables that point the launcher at these routes, and NetworkEnv can apply them to the test's
 * own process. Handlers run apart from the test, so the shared lists are read and changed under
 * mutex_.
 */
#include "support/fake_network.hpp"

#include <thread>

namespace vellora::testing {
namespace {

// May sleep for the whole delay, so handlers that hold mutex_ must let go of it before calling
// this.
void answer(httplib::Response& res, const FakeAnswer& a) {
    if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
    res.status = a.status;
    res.set_content(a.body, "application/json");
}

void answer_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Turns a parse failure into an empty result, which lets each handler answer 400 in its own error
// format.
std::optional<json> body_of(const httplib::Request& req) {
    try {
        return json::parse(req.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A missing field and one that is not a string both read as empty, so a malformed login ends as an
// ordinary refusal and not as an exception in the handler.
std::string text_field(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

FakeNetwork::FakeNetwork() { install_routes(); }

Env FakeNetwork::env() const {
    return {
        {"LAUNCHER_LOGIN_URL", url(kLoginPath)},
        {"LAUNCHER_ME_URL", url(kMePath)},
        {"LAUNCHER_REGISTER_URL", url(kRegisterPath)},
        {"LAUNCHER_HWID_URL", url(kHwidPath)},
        {"GML_SIGNIN_URL", url(kGmlSigninPath)},
        {"NEWS_LIST_URL", url(std::string(kNewsPath) + "?limit=4")},
        {"ASSEMBLIES_MANIFEST_URL", url(kAssembliesPath)},
        {"LAUNCHER_STATUS_URL", url(kStatusPath)},
    };
}

void FakeNetwork::add_account(FakeAccount account) {
    std::lock_guard lock(mutex_);
    accounts_.push_back(std::move(account));
}

// Tokens and profile are derived from the login: "bob" gets "access-bob", "refresh-bob" and
// "uuid-bob". Tests can therefore predict them. The reference is used after the lock is gone, so
// change the account before requests can read it.
FakeAccount& FakeNetwork::add_account(const std::string& login, const std::string& password,
                                      std::optional<std::string> totp_code) {
    std::lock_guard lock(mutex_);
    accounts_.push_back({.login = login,
                         .password = password,
                         .totp_code = std::move(totp_code),
                         .access_token = "access-" + login,
                         .refresh_token = "refresh-" + login,
                         .user = {{"id", static_cast<int>(accounts_.size() + 1)},
                                  {"uuid", "uuid-" + login},
                                  {"nickname", login},
                                  {"email", login + "@example.test"},
                                  {"roleId", 1},
                                  {"roleName", "Player"},
                                  {"roleColor", "#ffffff"},
                                  {"money", 12.5},
                                  {"donateRoles", json::array()}}});
    return accounts_.back();
}

std::vector<std::string> FakeNetwork::registered_logins() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

void FakeNetwork::set_status(const std::string& host, const std::string& port, FakeAnswer a) {
    std::lock_guard lock(mutex_);
    // The key must have the same "host:port" form that the status route builds from its query.
    statuses_[host + ":" + port] = std::move(a);
}

void FakeNetwork::script_gml(std::vector<FakeAnswer> answers) {
    std::lock_guard lock(mutex_);
    // Replaces whatever was left of an earlier script.
    gml_script_.assign(answers.begin(), answers.end());
}

// The handler owns a copy of the answer and gives it to every request without touching mutex_.
void FakeNetwork::fixed(const std::string& path, const std::string& method, FakeAnswer a) {
    server_.on(method, path, [a](const httplib::Request&, httplib::Response& res) { answer(res, a); });
}

// Does not lock, because its callers already hold mutex_ and locking again would be an error. The
// pointer is only good while that lock is held.
const FakeAccount* FakeNetwork::find_account(const std::string& login) const {
    for (const auto& a : accounts_) {
        if (a.login == login) return &a;
    }
    return nullptr;
}

const FakeAccount* FakeNetwork::find_token(const std::string& token) const {
    for (const auto& a : accounts_) {
        if (a.access_token == token) return &a;
    }
    return nullptr;
}

void FakeNetwork::install_routes() {
    server_.on("POST", kLoginPath, [this](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req);
        if (!body) return answer_json(res, 400, {{"detail", "invalid body"}});
        std::lock_guard lock(mutex_);
        const FakeAccount* account = find_account(text_field(*body, "login"));
        // An unknown login and a wrong password get the same answer. The password is checked
        // before the code, so a request for the code implies that the password was right.
        if (!account || account->password != text_field(*body, "password")) {
            return answer_json(res, 401, {{"detail", "Неверный логин или пароль"}});
        }
        if (account->totp_code) {
            std::string code = text_field(*body, "totp_code");
            // An absent code asks for one, while a wrong code gets a different error, so the
            // launcher can tell a first prompt from a failed try.
            if (code.empty()) return answer_json(res, 401, {{"detail", {{"code", "totp_required"}}}});
            if (code != *account->totp_code) {
                return answer_json(res, 401, {{"detail", {{"code", "totp_invalid"}, {"message", "Неверный код"}}}});
            }
        }
        answer_json(res, 200,
                    {{"accessToken", account->access_token}, {"refreshToken", account->refresh_token}, {"expiresIn", 600}});
    });

    server_.on("GET", kMePath, [this](const httplib::Request& req, httplib::Response& res) {
        std::string auth = req.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        // Drops the 7 characters of "Bearer ", so "Bearer access-bob" is looked up as
        // "access-bob". A missing header takes the same 401 path as an unknown token.
        const FakeAccount* account = auth.starts_with("Bearer ") ? find_token(auth.substr(7)) : nullptr;
        if (!account) return answer_json(res, 401, {{"detail", "not authenticated"}});
        answer_json(res, 200, {{"user", account->user}});
    });

    server_.on("POST", kRegisterPath, [this](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req);
        if (!body) return answer_json(res, 400, {{"detail", "invalid body"}});
        std::lock_guard lock(mutex_);
        std::string login = text_field(*body, "nickname");
        // Checked against accounts_ only, and before the passwords are compared, so a taken name
        // hides a mismatch.
        if (find_account(login)) return answer_json(res, 422, {{"errors", {{"nickname", {"Ник уже занят"}}}}});
        if (text_field(*body, "password") != text_field(*body, "password_confirm")) {
            return answer_json(res, 422, {{"errors", {{"password_confirm", {"Пароли не совпадают"}}}}});
        }
        // Only noted for the test to read. No account is created, so signing in with this name is
        // refused until the test adds one.
        registered_.push_back(login);
        res.status = 201;
    });

    server_.on("POST", kHwidPath, [](const httplib::Request&, httplib::Response& res) {
        answer_json(res, 200, {{"ok", true}});
    });

    server_.on("GET", kStatusPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::string key = req.get_param_value("host") + ":" + req.get_param_value("port");
        std::optional<FakeAnswer> scripted;
        {
            std::lock_guard lock(mutex_);
            auto it = statuses_.find(key);
            if (it != statuses_.end()) scripted = it->second;
        }
        // Answered from a copy with the lock released, so a slow status reply does not hold up the
        // other routes. Servers without a scripted answer count as offline.
        if (scripted) return answer(res, *scripted);
        answer_json(res, 200, {{"online", false}});
    });

    server_.on("POST", kGmlSigninPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<FakeAnswer> scripted;
        {
            std::lock_guard lock(mutex_);
            // Each request uses up one scripted answer, in order and before its body is looked at,
            // so even a malformed request takes one. Once the script is empty, the accounts
            // decide.
            if (!gml_script_.empty()) {
                scripted = gml_script_.front();
                gml_script_.pop_front();
            }
        }
        if (scripted) return answer(res, *scripted);
        auto body = body_of(req);
        if (!body) return answer_json(res, 400, {{"message", "invalid body"}});
        std::lock_guard lock(mutex_);
        const FakeAccount* account = find_account(text_field(*body, "login"));
        if (!account || account->password != text_field(*body, "password")) {
            return answer_json(res, 401, {{"message", "Неверный логин или пароль"}});
        }
        // This token starts with "gml-" and so differs from the account's access token, which is
        // the one the profile route compares. This route does not ask for a one-time code.
        answer_json(res, 200,
                    {{"login", account->login}, {"userUuid", account->user.value("uuid", "")}, {"accessToken", "gml-" + account->login}});
    });

    // Both lists start out empty but valid, so a test that does not care about them need not set
    // them.
    set_news({.status = 200, .body = "[]"});
    set_assemblies({.status = 200, .body = "[]"});
}

NetworkEnv::NetworkEnv(const Env& env) {
    // The guards are kept as members, so they last exactly as long as this object.
    for (const auto& [key, value] : env) guards_.push_back(std::make_unique<EnvGuard>(key, value));
}

}  // namespace vellora::testing
