#pragma once
// The one way the launcher talks HTTP: a small wrapper over libcurl shared by
// every service. One Client is built at start-up (user agent, TLS verification
// on, redirects followed, proxies from the environment) and used from any
// thread; each thread keeps its own connection so keep-alive works across the
// requests of a download worker.
//
// Every wait ends and every body is bounded: the client's Limits are
// ceilings that each request runs under (a request may ask for shorter time
// limits), and only http and https addresses are requested or followed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "config/mirrors.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "services/http/bandwidth_cap.hpp"

namespace vellora::services::http {

struct Limits {
    // Resolving, connecting and the TLS handshake.
    std::chrono::milliseconds connect{15000};
    // A transfer in which no byte moves, either way, for this long fails
    // ("no data from <host> for 30 s", the message the player is shown).
    std::chrono::milliseconds stall{30000};
    // A body read into memory (API answers, manifests, version documents).
    std::uint64_t memory_body = std::uint64_t{64} << 20;
    // A bounded download that does not declare its length.
    std::uint64_t download_body = std::uint64_t{2} << 30;
};

// How much body a request takes.
enum class BodyBound {
    // At most Limits::memory_body bytes, after decoding.
    memory,
    // Exactly the Content-Length the answer declares, received without
    // decoding so the two compare, and at most Limits::download_body bytes
    // (runtime archive, update package, agent jar).
    declared,
    // Whatever comes: streams to disk that are checked by their hash.
    none,
};

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    // Limit for the whole exchange; zero means none.
    std::chrono::milliseconds timeout{0};
    // A stall limit shorter than the client's; zero means the client's.
    std::chrono::milliseconds stall_timeout{0};
    BodyBound body_bound = BodyBound::memory;
    // Takes its body's bytes from the client's bandwidth cap (the files of
    // an install).
    bool capped = false;
    // Cancels the transfer at its next progress callback.
    std::stop_token stop;

    static Request get(std::string url);
    static Request post_json(std::string url, const json& body);

    Request& header(std::string name, std::string value);
    Request& accept_json() { return header("Accept", "application/json"); }
    Request& bearer(const std::string& token) { return header("Authorization", "Bearer " + token); }
    Request& with_timeout(std::chrono::milliseconds limit) {
        timeout = limit;
        return *this;
    }
    Request& with_stop(std::stop_token token) {
        stop = std::move(token);
        return *this;
    }
    Request& bounded_by(BodyBound bound) {
        body_bound = bound;
        return *this;
    }
    Request& within_cap() {
        capped = true;
        return *this;
    }
};

struct Response {
    int status = 0;
    std::string reason;  // reason phrase of the status line, or the standard one
    std::string body;    // empty when the body was streamed to a sink
    std::optional<std::uint64_t> content_length;
    std::vector<Header> headers;  // of the final answer, after redirects

    bool success() const { return status >= 200 && status <= 299; }
    // "200 OK", "404 Not Found".
    std::string status_text() const;
};

// Receives a streamed body. `start` sees the status before any byte of the
// body and returns false to refuse it (the transfer then ends without error
// and the response carries the status); `data` takes each chunk and may throw
// to abort the transfer with that error.
struct Sink {
    std::function<bool(const Response& head)> start;
    std::function<void(const char* data, std::size_t size)> data;
};

class Client {
public:
    // `shutdown` cancels every request of this client, like `Request::stop`.
    // `mirrors` are the hosts every file download may also use (file_hosts.hpp).
    explicit Client(std::string user_agent, Limits limits = {}, std::stop_token shutdown = {},
                    std::vector<config::FileMirror> mirrors = {});

    const std::string& user_agent() const { return user_agent_; }
    const Limits& limits() const { return limits_; }
    const std::vector<config::FileMirror>& mirrors() const { return mirrors_; }
    // The one budget every capped request of this client shares; its rate
    // follows the player's download speed limit.
    BandwidthCap& bandwidth_cap() const { return *cap_; }

    // Sends the request and reads the whole body. A transport failure
    // (connection, TLS, cancellation) throws Error with curl's text; a limit
    // reached, an address that is not http or https (redirects included) and
    // a body that breaks its bound throw Error naming the address and what
    // happened.
    Response send(const Request& request) const;

    // Sends the request and streams the body into `sink`.
    Response stream(const Request& request, const Sink& sink) const;

    // Sends the request and returns the head of its answer (status, headers,
    // declared length) without reading the body, which is refused as soon
    // as it starts; an error status is returned, not thrown. The request
    // goes as it is, a GET unless it says otherwise: file hosts do not all
    // answer a HEAD as they answer the GET a download makes.
    Response head(const Request& request) const;

    const std::stop_token& shutdown_token() const { return shutdown_; }

private:
    std::string user_agent_;
    Limits limits_;
    std::stop_token shutdown_;
    std::vector<config::FileMirror> mirrors_;
    std::shared_ptr<BandwidthCap> cap_ = std::make_shared<BandwidthCap>();
};

// Whether requests to this scheme are made ("http" and "https", any case).
bool is_followed_scheme(std::string_view scheme);

// "30 s", "1500 ms"; "64 MiB", "512 KiB", "1000 bytes": for messages.
std::string duration_text(std::chrono::milliseconds duration);
std::string size_text(std::uint64_t bytes);

// Standard reason phrase of a status code ("Not Found"), or "" when unknown.
std::string reason_phrase(int status);

// Form-encodes one value (application/x-www-form-urlencoded).
std::string form_encode(std::string_view value);
// Appends form-encoded parameters after any query the URL already has.
std::string append_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params);

// Parts of an absolute URL; nullopt when the text is not one.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;   // begins with "/"
    std::string query;  // without "?"
};
std::optional<UrlParts> parse_url(const std::string& text);

}  // namespace vellora::services::http
