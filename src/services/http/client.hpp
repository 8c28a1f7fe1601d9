#pragma once
// The one way the launcher talks HTTP: a small wrapper over libcurl shared by
// every service. One Client is built at start-up (user agent, TLS verification
// on, redirects followed, proxies from the environment) and used from any
// thread; each thread keeps its own connection so keep-alive works across the
// requests of a download worker.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace vellora::services::http {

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
    // Fail when no byte moves for this long; zero means no stall check.
    std::chrono::seconds stall_timeout{0};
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
    explicit Client(std::string user_agent);

    const std::string& user_agent() const { return user_agent_; }

    // Sends the request and reads the whole body. A transport failure
    // (connection, TLS, time-out, cancellation) throws Error with curl's text.
    Response send(const Request& request) const;

    // Sends the request and streams the body into `sink`.
    Response stream(const Request& request, const Sink& sink) const;

private:
    std::string user_agent_;
};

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
