#pragma once
// A local HTTP server on 127.0.0.1 with an ephemeral port for tests: routes
// are programmable while it runs and every request is recorded. Area-specific
// fakes (the network API, the Gml backend, a file host) build on it.
#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellora::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // raw, without "?"
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;
    std::map<std::string, std::string> params;
};

using RouteHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path = "") const;

    // Registers (or replaces) the handler of METHOD PATH (exact path match).
    void on(const std::string& method, const std::string& path, RouteHandler handler);
    // Shorthands: a fixed answer.
    void json(const std::string& method, const std::string& path, int status, const std::string& body);
    void text(const std::string& method, const std::string& path, int status, const std::string& body,
              const std::string& content_type = "text/plain");

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    std::size_t count(const std::string& path) const;
    void clear_requests();

    // Stops accepting connections (used to simulate a dead endpoint) and waits
    // for the listener to end; later calls do nothing.
    void stop();

private:
    void dispatch(const httplib::Request& req, httplib::Response& res);

    httplib::Server server_;
    std::thread thread_;
    std::once_flag stopped_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, RouteHandler> routes_;  // "METHOD path"
    std::vector<RecordedRequest> requests_;
};

}  // namespace vellora::testing
