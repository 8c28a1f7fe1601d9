// The kind of a failure on `serve`'s wire: failures of each kind happen for
// real against fakes on 127.0.0.1, and every answer keeps its text in "err"
// with the kind beside it in "errKind".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <memory>

#include "platform/file_lock.hpp"
#include "services/launcher/paths.hpp"
#include "support/cli_driver.hpp"
#include "support/fake_file_host.hpp"
#include "support/fake_network.hpp"
#include "support/fake_server.hpp"
#include "support/sandbox.hpp"
#include "support/silent_server.hpp"

namespace vellora::testing {
namespace {

using namespace std::chrono_literals;

// Builds the arguments of one `login` request. The "totpCode" key is left out, not sent empty,
// when no code is given: sign_in("alex", "right") has no such key and its case expects
// TOTP_REQUIRED, while the same call with "000000" carries the key and expects "auth.totp_wrong".
json sign_in(const std::string& login, const std::string& password, const std::string& totp = "") {
    json payload = {{"login", login}, {"password", password}, {"remember", false}};
    if (!totp.empty()) payload["totpCode"] = totp;
    return {{"payload", payload}};
}

// Sets up the fakes, describes the failures in a table, starts one session per row and sends its
// single request, then collects the answers. sessions[i] belongs to cases[i], so both loops that
// follow the sending rely on the two vectors keeping the same order.
TEST(ErrorKindsOnTheWire, EachFailureCarriesItsKindBesideTheSameText) {
    FakeNetwork network;
    network.add_account("steve", "right");
    network.add_account("alex", "right", "123456");
    // Cases with an empty `env` reach these two answers: the 500 must show up as its status line,
    // and the unfinished array must be quoted as the body in the parse error.
    network.set_news({.status = 500, .body = "{}"});
    network.set_assemblies({.status = 200, .body = "[[[["});

    FakeServer refused;
    // The address is taken while the server runs. Once it is stopped nothing listens on that port,
    // so the request fails at connecting instead of waiting for an answer.
    const std::string refused_url = refused.url("/api/v1/news");
    refused.stop();
    FakeServer blocking;
    // The message inside "detail" is the very text the blocked case expects in "err".
    blocking.json("POST", "/login", 403, R"({"detail":{"code":"account_blocked","message":"Аккаунт заблокирован"}})");
    // Two silent servers, because the closing case waits for accepted() on its own one. With a
    // shared server the stalled case's connection could satisfy that wait, and the signal would go
    // out before the closing case had sent anything.
    SilentServer stalled;
    SilentServer closing;

    FakeFileHost host;
    host.add("/files/server.cfg", "motd=hello");
    // The manifest promises the hash of "motd=evil" while the host serves "motd=hello", so the
    // download itself succeeds and only the check of its sha256 fails.
    host.add_json("/good/manifest.json",
                  {{"payload",
                    {{"files", json::array({{{"path", "config/server.cfg"},
                                             {"url", host.url("/files/server.cfg")},
                                             {"sha256", FakeFileHost::sha256("motd=evil")}}})}}}});
    host.add("/bad/manifest.json", "{\"payload\":", "application/json");
    TempDir games;
    // An install of "Main" under way in `busy_games`: it holds the server's lock.
    TempDir busy_games;
    // The folder and the name "Main" must match those of the reset case below, or it would look at
    // another lock file. `held` lives to the end of the test, so the lock is still taken when the
    // answer comes.
    auto held = platform::FileLock::try_lock(
        services::launcher::assembly_lock_file(busy_games.path(), models::ServerProfile{.name = "Main"}));
    // Without the lock the busy case would prove nothing, so the test ends here before any session
    // starts.
    ASSERT_TRUE(held);
    auto install = [&](const std::string& manifest) {
        return json{{"profile",
                     {{"name", "Main"},
                      {"loader", "vanilla"},
                      {"minecraftVersion", "1.20.1"},
                      {"manifestUrl", host.url(manifest)}}},
                    {"gameDirectory", games.path().string()}};
    };

    struct Case {
        std::string name;
        Env env;  // over the fake network's
        std::string cmd;
        json args;
        std::string err;
        std::string kind;
        SilentServer* close_once_accepted = nullptr;  // SIGTERM once this server has the request
    };
    // The expected texts are put together from the fakes' own addresses, since they are known only
    // once the servers run. An empty `cmd` marks the row that sends a line without a command.
    std::vector<Case> cases = {
        {"refused port", {{"NEWS_LIST_URL", refused_url}}, "fetch_news", json::object(),
         "request failed for " + refused_url, "network.unreachable"},
        {"stalled server", {{"NEWS_LIST_URL", stalled.url("/news")}}, "fetch_news", json::object(),
         "no data from 127.0.0.1 for 30 s", "network.stalled"},
        {"error status", {}, "fetch_news", json::object(), "request failed with status 500 Internal Server Error",
         "http.status"},
        {"unreadable catalogue", {}, "fetch_assemblies", json::object(),
         "json parse failed for " + network.url(FakeNetwork::kAssembliesPath) + " body=[[[[", "manifest.invalid"},
        {"wrong password", {}, "login", sign_in("steve", "wrong"), "Неверный логин или пароль",
         "auth.bad_credentials"},
        {"two-factor code required", {}, "login", sign_in("alex", "right"), "TOTP_REQUIRED", "auth.totp_required"},
        {"wrong two-factor code", {}, "login", sign_in("alex", "right", "000000"), "Неверный код", "auth.totp_wrong"},
        {"blocked account", {{"LAUNCHER_LOGIN_URL", blocking.url("/login")}}, "login", sign_in("steve", "right"),
         "Аккаунт заблокирован", "auth.blocked"},
        {"bad manifest", {}, "install_assembly", install("/bad/manifest.json"),
         "failed to parse json from " + host.url("/bad/manifest.json"), "manifest.invalid"},
        {"bad checksum", {}, "install_assembly", install("/good/manifest.json"),
         "finalize failed path=config/server.cfg url=" + host.url("/files/server.cfg") +
             " reason=sha256 mismatch for config/server.cfg",
         "checksum"},
        {"a second operation while an install runs", {}, "reset_assembly_files",
         {{"profile", {{"name", "Main"}}}, {"gameDirectory", busy_games.path().string()}},
         "another install of this server is running; try again when it has finished", "busy"},
#ifndef _WIN32
        {"closing the program", {{"NEWS_LIST_URL", closing.url("/news")}}, "fetch_news", json::object(), "cancelled",
         "cancelled", &closing},
#endif
        {"unreadable request", {}, "", json::object(),
         "invalid request: expected {\"id\":ID,\"cmd\":\"NAME\",\"args\":{...}}", "internal"},
    };

    // Every case in its own session, all under way at once: the stall takes
    // its full limit, and the others need not wait for it.
    TempDir home;
    std::vector<std::unique_ptr<ServeSession>> sessions;
    for (const auto& c : cases) {
        // Later writes win: the fake network's variables first, then the case's, then the ones
        // below, which no case can change. Those keep HOME in a temporary folder and point the
        // remaining downloads at the local host.
        Env env = network.env();
        for (const auto& [key, value] : c.env) env[key] = value;
        env["HOME"] = home.path().string();
        env["DISCORD_CLIENT_ID"] = "";
        env["OPTIONAL_MODS_URL"] = host.url("/api/optional-mods");
        env["AUTHLIB_INJECTOR_URL"] = host.url("/agent/authlib-injector.jar");
        sessions.push_back(std::make_unique<ServeSession>(env, home.path().string()));
        if (c.cmd.empty()) {
            // The line is valid JSON with an id but no "cmd", so the refusal can still be matched
            // to request 1.
            sessions.back()->send_raw(R"({"id":1})");
        } else {
            sessions.back()->send(1, c.cmd, c.args);
        }
    }
#ifndef _WIN32
    // Before any answer is awaited: the stall of another case takes its full
    // limit, and this request would stall by then too.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].close_once_accepted) continue;
        SCOPED_TRACE(cases[i].name);
        // A signal sent before the connection exists could end the program with no fetch under
        // way, and there would be no "cancelled" to answer with.
        ASSERT_TRUE(eventually([&] { return cases[i].close_once_accepted->accepted() > 0; }, 60s));
        ::kill(sessions[i]->pid(), SIGTERM);
    }
#endif
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each session was sent one request, numbered 1. The limit of 120 s leaves room for the
        // stall of 30 s.
        json answer = sessions[i]->answer(1, 120s);
        // A missing key reads as "", so an answer without "err" or "errKind" fails the comparison
        // and is printed whole instead of throwing.
        EXPECT_EQ(answer.value("err", ""), c.err) << answer.dump();
        EXPECT_EQ(answer.value("errKind", ""), c.kind) << answer.dump();
        EXPECT_FALSE(answer.contains("ok"));
    }
}

}  // namespace
}  // namespace vellora::testing
