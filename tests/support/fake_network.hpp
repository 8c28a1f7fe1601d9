#pragma once
// A fake of the network API and the Gml backend on one local FakeServer:
// accounts (optionally with a two-factor code), the profile, registration,
// hardware identifiers, news, the assemblies catalogue, game-server status
// and the Gml sign-in. Every route has sensible default behaviour and can be
// replaced through `server()` (FakeServer::on / json) for one test; other
// services (file hosting) add routes to the same server.
#include <chrono>
#include <deque>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {

struct FakeAccount {
    std::string login;
    std::string password;
    std::optional<std::string> totp_code;  // the code this account demands
    std::string access_token;
    std::string refresh_token;
    json user;  // the "user" object of the profile answer
};

// One canned answer.
struct FakeAnswer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
};

class FakeNetwork {
public:
    static constexpr const char* kLoginPath = "/api/v1/launcher/auth/login";
    static constexpr const char* kMePath = "/api/v1/launcher/auth/me";
    static constexpr const char* kRegisterPath = "/auth/register";
    static constexpr const char* kHwidPath = "/api/v1/launcher/hwid";
    static constexpr const char* kGmlSigninPath = "/api/v1/integrations/auth/signin";
    static constexpr const char* kNewsPath = "/api/v1/news";
    static constexpr const char* kAssembliesPath = "/launcher/assemblies-manifest";
    static constexpr const char* kStatusPath = "/api/v1/minecraft/status";

    FakeNetwork();

    FakeServer& server() { return server_; }
    std::string url(const std::string& path) const { return server_.url(path); }

    // The endpoint keys pointing at this fake (for ServeSession / run_cli).
    Env env() const;

    // Accounts known to login, me, register and the Gml sign-in.
    void add_account(FakeAccount account);
    // An account with plain defaults: tokens "access-<login>" / "refresh-<login>".
    FakeAccount& add_account(const std::string& login, const std::string& password,
                             std::optional<std::string> totp_code = std::nullopt);
    std::vector<std::string> registered_logins() const;

    void set_news(FakeAnswer answer) { fixed(kNewsPath, "GET", std::move(answer)); }
    void set_assemblies(FakeAnswer answer) { fixed(kAssembliesPath, "GET", std::move(answer)); }
    void set_hwid_answer(FakeAnswer answer) { fixed(kHwidPath, "POST", std::move(answer)); }

    // Status answer for "host:port"; addresses without one answer offline.
    void set_status(const std::string& host, const std::string& port, FakeAnswer answer);

    // Answers the Gml sign-in gives, in order, before it checks credentials
    // itself (each scripted answer is used once).
    void script_gml(std::vector<FakeAnswer> answers);

    std::vector<RecordedRequest> requests_to(const std::string& path) const { return server_.requests_to(path); }
    std::size_t count(const std::string& path) const { return server_.count(path); }

private:
    void fixed(const std::string& path, const std::string& method, FakeAnswer answer);
    void install_routes();
    const FakeAccount* find_account(const std::string& login) const;
    const FakeAccount* find_token(const std::string& token) const;

    FakeServer server_;
    mutable std::mutex mutex_;
    std::vector<FakeAccount> accounts_;
    std::vector<std::string> registered_;
    std::map<std::string, FakeAnswer> statuses_;
    std::deque<FakeAnswer> gml_script_;
};

// Applies a FakeNetwork's keys to this process for in-process tests.
class NetworkEnv {
public:
    explicit NetworkEnv(const Env& env);

private:
    std::vector<std::unique_ptr<EnvGuard>> guards_;
};

}  // namespace vellora::testing
