// vellora-demo-network: everything the launcher talks to, served on 127.0.0.1
// from one process — accounts (one plain, one with two-factor), assemblies
// with pictures and live status, news, optional mods, manifests, version
// documents, the game, the agent and a Java runtime. No other host is
// contacted. Files come from the folder made by scripts/demo-setup.sh; the
// assemblies' manifests were written there by vellora-pack.
//
//   vellora-demo-network --data DIR [--port N] [--env-file PATH] [--slow-files N]
//
// --slow-files N stretches each of the first N downloads under /files/ over
// about 20 seconds, so that a test can cancel an install while it runs.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "services/launcher_manifest/file_hash.hpp"
#include "totp.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Used both to check a login and to print the current code, so the printed code is the one the
// login accepts.
constexpr const char* kTotpSecret = "vellora-demo-2fa";

// The user object is sent as it stands by the auth/me route; the other fields only decide whether
// a login succeeds.
struct Account {
    std::string login;
    std::string password;
    bool two_factor;
    json user;
};

std::vector<Account> accounts() {
    return {
        {"demo", "demo12345", false,
         {{"id", 1}, {"uuid", "3f1b2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"}, {"nickname", "DemoPlayer"},
          {"email", "demo@vellora.example"}, {"roleId", 1}, {"roleName", "Player"}, {"roleColor", "#a78bfa"},
          {"money", 150.0}, {"donateRoles", json::array()}}},
        {"secure", "secure12345", true,
         {{"id", 2}, {"uuid", "9a8b7c6d-5e4f-4321-8fed-cba987654321"}, {"nickname", "SecurePlayer"},
          {"email", "secure@vellora.example"}, {"roleId", 5}, {"roleName", "VIP"}, {"roleColor", "#f0abfc"},
          {"money", 1200.5},
          {"donateRoles",
           json::array({{{"role_title", "VIP"}, {"server_name", "Vellora Magic"}, {"server_id", 2},
                         {"expires_at", "2027-06-01T00:00:00Z"}}})}}},
    };
}

// The helper returns the hash with the file size; only the hash is needed here.
std::string sha256_file(const fs::path& path) {
    return vellora::services::launcher_manifest::sha256_file_hex_and_size(path).first;
}

// Throws when the file is missing. While the network is being built, main catches this, prints the
// message and exits with 1.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string() + ": run scripts/demo-setup.sh");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Holds what the routes answer with, built once in the constructor. Afterwards it is only read
// through const methods, so the server's threads can share it without a lock.
class Network {
public:
    // Takes the port already bound, because the addresses inside the documents contain it. base_
    // is made from port_, so port_ has to stay declared before it.
    Network(fs::path data, int port)
        : data_(std::move(data)), port_(std::to_string(port)), base_("http://127.0.0.1:" + port_) {
        build();
    }

    const json& assemblies() const { return assemblies_; }
    const json& news() const { return news_; }
    const json& mods() const { return mods_; }
    const std::map<std::string, std::string>& documents() const { return documents_; }
    fs::path files_root() const { return data_ / "files"; }
    fs::path assemblies_root() const { return data_ / "assemblies"; }
    std::string url(const std::string& path) const { return base_ + path; }

private:
    // The manifests were written by vellora-pack at set-up
    // (scripts/demo-assemblies.sh) with "{{port}}" in their addresses.
    std::string published_manifest(const std::string& name, const std::string& file) const {
        return replace_all(read_text(data_ / "manifests" / name / file), "{{port}}", port_);
    }

    // Adds one entry to the assembly list together with the two documents its addresses lead to.
    // Each document is stored under its full request path, so the name must be the same in the
    // keys, the addresses and the folder under manifests.
    void add_assembly(const std::string& name, const std::string& title, const std::string& loader,
                      const std::string& mc, const std::string& port, const std::string& description) {
        documents_["/documents/" + name + "/manifest.json"] = published_manifest(name, "assembly.json");
        documents_["/builds/" + name + "/game/manifest.vlr"] = published_manifest(name, "manifest.vlr");
        assemblies_.push_back({{"name", name},
                               {"serverName", title},
                               {"description", description},
                               {"loader", loader},
                               {"minecraftVersion", mc},
                               {"version", "2026.12"},
                               {"imageUrl", url("/images/" + name + ".svg")},
                               {"manifestUrl", url("/documents/" + name + "/manifest.json")},
                               {"buildUrl", url("/builds/" + name)},
                               {"onlineHost", "127.0.0.1"},
                               {"onlinePort", port}});
    }

    void build() {
        // The game ports tie these entries to the status route: 25565 and 25566 are answered as
        // online there, 25567 as offline. The empty loader marks the one assembly without a mod
        // loader.
        add_assembly("survival", "Vellora Survival", "fabric", "1.20.1", "25565",
                     "Classic survival with a friendly community.");
        add_assembly("magic", "Vellora Magic", "forge", "1.20.1", "25566", "Magic and technology, quests and dungeons.");
        add_assembly("classic", "Vellora Classic", "", "1.16.5", "25567", "The good old 1.16.5 world.");

        // The items differ in shape: item 2 has no content, and item 1 has neither content nor
        // images, so a reader has to cope with both missing.
        news_ = json::array({
            {{"id", 3}, {"title", "Vellora Magic opens its gates"}, {"summary", "A new server with magic and technology."},
             {"content", "Quests, dungeons and a fresh economy."}, {"images", json::array({url("/images/news-magic.svg")})},
             {"createdAt", "2026-12-10T18:00:00Z"}},
            {{"id", 2}, {"title", "Winter event"}, {"summary", "Snow, gifts and a new map."},
             {"images", json::array({url("/images/news-winter.svg")})}, {"createdAt", "2026-12-01T12:00:00Z"}},
            {{"id", 1}, {"title", "Welcome to Vellora"}, {"summary", "The launcher is here."},
             {"createdAt", "2026-11-20T09:00:00Z"}},
        });

        // Each hash is taken from the very file that /files serves, so the two agree as long as
        // the file is not changed while the program runs. The second mod has no picture and an
        // empty profile list.
        mods_ = json::array({
            {{"id", "minimap"}, {"title", "Minimap"}, {"description", "A small map in the corner of the screen."},
             {"category", "Interface"}, {"imageUrl", url("/images/mod-minimap.svg")},
             {"profiles", json::array({"Vellora Survival", "Vellora Magic"})},
             {"files", json::array({{{"path", "mods/optional-minimap.jar"}, {"url", url("/files/mods/optional-minimap.jar")},
                                     {"sha256", sha256_file(files_root() / "mods/optional-minimap.jar")}}})}},
            {{"id", "shaders"}, {"title", "Soft shaders"}, {"description", "Softer light and shadows."},
             {"category", "Graphics"}, {"profiles", json::array()},
             {"files", json::array({{{"path", "mods/optional-shaders.jar"}, {"url", url("/files/mods/optional-shaders.jar")},
                                     {"sha256", sha256_file(files_root() / "mods/optional-shaders.jar")}}})}},
        });
    }

    fs::path data_;
    std::string port_;
    std::string base_;
    json assemblies_ = json::array();
    json news_;
    json mods_;
    std::map<std::string, std::string> documents_;
};

// Draws a fixed landscape over a gradient between two colours. The colours are pasted in
// unescaped, so they must be plain SVG colour values such as #4c1d95.
std::string svg_picture(const std::string& from, const std::string& to) {
    std::ostringstream s;
    // The svg delimiter is needed because the text itself contains a bracket followed by a quote,
    // as in url(#g), which would end an ordinary raw string.
    s << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360" viewBox="0 0 640 360">)svg"
      << R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color=")svg" << from
      << R"svg("/><stop offset="1" stop-color=")svg" << to << R"svg("/></linearGradient></defs>)svg"
      << R"svg(<rect width="640" height="360" fill="url(#g)"/>)svg"
      << R"svg(<g fill="#ffffff" fill-opacity="0.12"><circle cx="520" cy="80" r="120"/><circle cx="90" cy="320" r="90"/></g>)svg"
      << R"svg(<path d="M0 300 L120 220 L220 270 L340 180 L460 250 L640 160 L640 360 L0 360 Z" fill="#0b0716" fill-opacity="0.55"/>)svg"
      << "</svg>";
    return s.str();
}

std::string bearer(const httplib::Request& req) {
    auto h = req.get_header_value("Authorization");
    // Searching backwards from position 0 tests for a prefix, and 7 is its length. Without the
    // prefix the result is empty, which matches no token, since every token starts with
    // demo-access-.
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : "";
}

// A signal handler gets no context, so the server is reached through this global. It is set only
// around the listening call in main.
std::atomic<httplib::Server*> running_server{nullptr};

void on_signal(int) {
    if (auto* s = running_server.load()) s->stop();
}

}  // namespace

// The order of the steps matters: the port is bound first, then the documents that contain it are
// built, then routes and folders are registered, then the env file is written, and only then does
// the server start answering. Bad arguments end with 2, later failures with 1.
int main(int argc, char** argv) {
    fs::path data;
    int port = 0;
    std::string env_file;
    int slow_files = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last without its value fails the second test in each branch and so ends
        // in the usage text.
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
        else if (a == "--env-file" && i + 1 < argc) env_file = argv[++i];
        else if (a == "--slow-files" && i + 1 < argc) slow_files = std::stoi(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: vellora-demo-network --data DIR [--port N] [--env-file PATH] [--slow-files N]\n");
            return 2;
        }
    }
    if (data.empty() || !fs::is_directory(data / "files")) {
        std::fprintf(stderr, "vellora-demo-network: --data must name the folder made by scripts/demo-setup.sh\n");
        return 2;
    }

    httplib::Server server;
    // Port 0 lets the system choose, and the real number comes back from the call. Both ways of
    // failing end up as -1 for the single check below.
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "vellora-demo-network: cannot bind 127.0.0.1\n");
        return 1;
    }
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::unique_ptr<Network> built;
    try {
        built = std::make_unique<Network>(data, port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellora-demo-network: %s\n", e.what());
        return 1;
    }
    // The routes capture this and the other locals by reference. That works because main stays in
    // listen_after_bind for as long as requests are handled.
    Network& network = *built;
    auto users = accounts();
    std::map<std::string, std::string> tokens;  // access token -> login
    // Requests run on several threads: a login adds tokens while auth/me looks them up.
    std::mutex tokens_mutex;

    // Returns a pointer into users, which stays valid because the list is not changed after it is
    // made. An unknown login gives null.
    auto find_account = [&](const std::string& login) -> const Account* {
        for (const auto& a : users) {
            if (a.login == login) return &a;
        }
        return nullptr;
    };
    auto reply = [](httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    };

    server.Post("/api/v1/launcher/auth/login", [&](const httplib::Request& req, httplib::Response& res) {
        // Parsing with exceptions turned off gives a discarded value for broken JSON. It is not an
        // object, so the request ends as a failed login instead of an exception.
        json body = json::parse(req.body, nullptr, false);
        const Account* account = body.is_object() ? find_account(body.value("login", "")) : nullptr;
        // An unknown login and a wrong password get the same answer.
        if (!account || body.value("password", "") != account->password) {
            return reply(res, 401, {{"detail", {{"code", "invalid_credentials"}, {"message", "Неверный логин или пароль"}}}});
        }
        if (account->two_factor) {
            std::string code = body.value("totp_code", "");
            auto now = static_cast<std::uint64_t>(std::time(nullptr));
            // A missing code is told apart from a wrong one: the first answer lets the client ask
            // for the code, the second says it was refused. Both come only after the password has
            // matched.
            if (code.empty()) return reply(res, 401, {{"detail", {{"code", "totp_required"}}}});
            if (!demo::totp_accepts(kTotpSecret, code, now)) {
                return reply(res, 401, {{"detail", {{"code", "totp_invalid"}, {"message", "Неверный код подтверждения"}}}});
            }
        }
        std::string token = "demo-access-" + account->login + "-" + std::to_string(std::rand());
        {
            std::lock_guard lock(tokens_mutex);
            tokens[token] = account->login;
        }
        reply(res, 200, {{"accessToken", token}, {"refreshToken", "demo-refresh-" + account->login}, {"expiresIn", 86400}});
    });
    server.Get("/api/v1/launcher/auth/me", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(tokens_mutex);
        auto it = tokens.find(bearer(req));
        if (it == tokens.end()) return reply(res, 401, {{"detail", "Not authenticated"}});
        // The account is always found, because tokens are stored only for logins taken from users.
        reply(res, 200, {{"user", find_account(it->second)->user}});
    });
    // Answers like a registration but stores nothing, so a new name cannot log in afterwards.
    server.Post("/auth/register", [&](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || body.value("password", "") != body.value("password_confirm", "")) {
            return reply(res, 422, {{"errors", {{"password_confirm", json::array({"Пароли не совпадают"})}}}});
        }
        // The nickname is compared with the logins, so demo gives a conflict while DemoPlayer does
        // not.
        if (find_account(body.value("nickname", ""))) {
            return reply(res, 409, {{"errors", {{"nickname", json::array({"Этот логин уже занят"})}}}});
        }
        reply(res, 201, {{"ok", true}});
    });
    server.Post("/api/v1/launcher/hwid", [&](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"ok", true}});
    });
    server.Post("/api/v1/integrations/auth/signin", [&](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        const Account* account = body.is_object() ? find_account(body.value("login", "")) : nullptr;
        if (!account || body.value("password", "") != account->password) {
            return reply(res, 401, {{"message", "Неверный логин или пароль"}});
        }
        // The game profile takes its name and uuid from the same user object as auth/me, so both
        // describe one player. The token depends on the login alone and is the same at each
        // sign-in.
        reply(res, 200,
              {{"data",
                {{"name", account->user["nickname"]}, {"uuid", account->user["uuid"]},
                 {"accessToken", "demo-game-token-" + account->login}, {"clientId", "vellora-demo"}, {"xuid", "0"}}}});
    });
    server.Get("/api/v1/integrations/authlib/minecraft", [&](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"meta", {{"serverName", "Vellora Demo"}, {"implementationName", "vellora-demo"}}},
                         {"skinDomains", json::array()}});
    });
    server.Get("/api/v1/news", [&](const httplib::Request&, httplib::Response& res) { reply(res, 200, network.news()); });
    server.Get("/launcher/assemblies-manifest", [&](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"data", network.assemblies()}});
    });
    server.Get("/api/v1/minecraft/status", [&](const httplib::Request& req, httplib::Response& res) {
        std::string p = req.get_param_value("port");
        if (p == "25565") return reply(res, 200, {{"online", true}, {"players", {{"online", 12}, {"max", 100}}}});
        // This player count is sent as text while the one above is a number, so a client has to
        // accept both forms.
        if (p == "25566") return reply(res, 200, {{"online", true}, {"players", {{"online", "37"}, {"max", 150}}}});
        reply(res, 200, {{"online", false}});
    });
    server.Get("/api/v1/launcher/optional-mods", [&](const httplib::Request&, httplib::Response& res) {
        reply(res, 200, {{"items", network.mods()}});
    });
    // No Content for any platform and version, which the launcher takes as no update.
    server.Get(R"(/launcher/updates/.*)", [&](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Get(R"(/(documents|builds)/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        // Looks up the exact path in the documents held in memory, so a request here never reaches
        // the disk. The .vlr manifests are sent as JSON too.
        auto it = network.documents().find(req.path);
        if (it == network.documents().end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "application/json");
    });
    // Only lowercase letters and dashes match; other names do not reach this route.
    server.Get(R"(/images/([a-z-]+)\.svg)", [&](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1];
        // Made once, at the first request. The names must match the image addresses in the
        // assemblies, news and mods, or those pictures answer 404.
        static const std::map<std::string, std::pair<std::string, std::string>> pictures = {
            {"survival", {"#4c1d95", "#0f766e"}},   {"magic", {"#6d28d9", "#be185d"}},
            {"classic", {"#312e81", "#92400e"}},    {"news-magic", {"#7c3aed", "#db2777"}},
            {"news-winter", {"#1e3a8a", "#7c3aed"}}, {"mod-minimap", {"#5b21b6", "#0e7490"}},
        };
        auto it = pictures.find(name);
        if (it == pictures.end()) {
            res.status = 404;
            return;
        }
        auto [from, to] = it->second;
        res.set_content(svg_picture(from, to), "image/svg+xml");
    });
    std::atomic<int> slow_left{slow_files};
    if (slow_files > 0) {
        // Runs before normal routing, so a slow answer can take the place of the mounted folder.
        // Unhandled passes the request on to be served at full speed.
        server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
            using Handled = httplib::Server::HandlerResponse;
            if (req.method != "GET" || req.path.rfind("/files/", 0) != 0) return Handled::Unhandled;
            fs::path file = network.files_root() / req.path.substr(7);
            // These requests are left to the normal file serving. They are sorted out before the
            // counter is touched, so a missing file does not use up a slow download.
            if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) return Handled::Unhandled;
            // fetch_sub returns the value before the subtraction. With N = 2 the first two
            // requests see 2 and 1 and are slowed, the third sees 0 and is not. Being one atomic
            // step, it counts correctly with parallel downloads.
            if (slow_left.fetch_sub(1) <= 0) return Handled::Unhandled;
            std::ifstream in(file, std::ios::binary);
            // Shared, because the provider below is called after this handler has returned and
            // still needs the bytes.
            auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            constexpr std::size_t kPieces = 20;
            // Rounded up so that there are at most 20 pieces: 1001 bytes give 51 each, 19 full
            // pieces and a last one of 32. Rounded down to 50, a 21st piece would be needed. A
            // 5-byte file goes out one byte at a time, in about 5 seconds.
            const std::size_t piece = std::max<std::size_t>(1, (body->size() + kPieces - 1) / kPieces);
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // A second per piece, given up as soon as the client has gone.
                                         for (int i = 0; i < 10; ++i) {
                                             // Checked every 100 ms, so a cancelled download frees
                                             // its thread soon; returning false ends the transfer.
                                             if (!sink.is_writable()) return false;
                                             std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                         }
                                         // The last piece is cut to what is left.
                                         std::size_t n = std::min(piece, body->size() - offset);
                                         return sink.write(body->data() + offset, n);
                                     });
            return Handled::Handled;
        });
    }
    for (const auto& [prefix, folder] : {std::pair{"/files", network.files_root()}, std::pair{"/assemblies", network.assemblies_root()}}) {
        // Fails when the folder does not exist. For assemblies this is the first check; files was
        // already checked at the start.
        if (!server.set_mount_point(prefix, folder.string())) {
            std::fprintf(stderr, "vellora-demo-network: cannot serve %s\n", folder.c_str());
            return 1;
        }
    }

    // Written only now because the base address needs the port actually bound. The socket is
    // already bound too, so a launcher started from this file has the right port.
    if (!env_file.empty()) {
        std::ofstream env(env_file);
        env << "# Written by vellora-demo-network: points the launcher at the local demo network.\n"
            << "LAUNCHER_LOGIN_URL=" << base << "/api/v1/launcher/auth/login\n"
            << "LAUNCHER_REGISTER_URL=" << base << "/auth/register\n"
            << "LAUNCHER_ME_URL=" << base << "/api/v1/launcher/auth/me\n"
            << "LAUNCHER_HWID_URL=" << base << "/api/v1/launcher/hwid\n"
            << "GML_SIGNIN_URL=" << base << "/api/v1/integrations/auth/signin\n"
            << "GML_AUTHLIB_URL=" << base << "/api/v1/integrations/authlib/minecraft\n"
            << "NEWS_LIST_URL=" << base << "/api/v1/news?limit=4\n"
            << "ASSEMBLIES_MANIFEST_URL=" << base << "/launcher/assemblies-manifest\n"
            << "OPTIONAL_MODS_URL=" << base << "/api/v1/launcher/optional-mods\n"
            << "LAUNCHER_STATUS_URL=" << base << "/api/v1/minecraft/status\n"
            << "LAUNCHER_UPDATE_URL=" << base << "/launcher/updates/{{target}}/{{arch}}/{{current_version}}\n"
            << "AUTHLIB_INJECTOR_URL=" << base << "/files/agent/authlib-injector-1.2.5-alpha-1.jar\n"
            << "AUTHLIB_INJECTOR_SHA256=" << sha256_file(data / "files/agent/authlib-injector-1.2.5-alpha-1.jar") << "\n"
            << "JDK21_URL_LINUX=" << base << "/files/runtime/jdk-linux-x64.tar.gz\n"
            << "JDK8_URL_LINUX=" << base << "/files/runtime/jdk-linux-x64.tar.gz\n"
            << "DISCORD_CLIENT_ID=\n";
    }

    std::printf("vellora-demo-network listening on %s\n", base.c_str());
    std::printf("accounts: demo / demo12345 (plain), secure / secure12345 (two-factor)\n");
    // Output to a pipe or file is buffered in blocks, so without this a script waiting for the
    // address would not see it.
    std::fflush(stdout);
    // Prints the two-factor account's current code whenever it changes.
    std::thread([] {
        std::string last;
        while (true) {
            std::string code = demo::totp_code(kTotpSecret, static_cast<std::uint64_t>(std::time(nullptr)));
            if (code != last) {
                std::printf("two-factor code for secure: %s\n", code.c_str());
                std::fflush(stdout);
                last = code;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }).detach();
    // Set before the handlers are installed, or an early signal would find no server and be lost.
    running_server = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Blocks until on_signal stops the server.
    server.listen_after_bind();
    // Cleared before the server is destroyed, so a late signal does nothing.
    running_server = nullptr;
    return 0;
}
