/*
 * Runs an httplib server on a free local port in its own thread and passes the requests it routes
 * to dispatch(), which records each one and then runs the handler registered for its method and
 * exact path. Tests may change routes and read the recordings while requests arrive, so one mutex
 * guards both the route table and the request list, and readers get copies. The constructor
 * returns once the server is listening; stop(), which the destructor also calls, ends the thread.
 */
#include "support/fake_server.hpp"

#include <stdexcept>

namespace vellora::testing {

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        // The sizes are compared first because this form of std::equal reads as many characters of
        // name as key has.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return value;
        }
    }
    // A missing header and one with an empty value look the same to the caller.
    return "";
}

std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

FakeServer::FakeServer() {
    // httplib only gets catch-all patterns; the lookup by path happens in dispatch(), which is
    // what lets on() change routes while the listener runs.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    server_.set_keep_alive_max_count(1000);
    server_.set_keep_alive_timeout(1);  // an idle client connection must not hold up stop() for 5 s
    // Head and body go out as separate writes: without this each answer
    // waits for the client's delayed acknowledgement (about 40 ms).
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server could not bind");
    // Started after the bind, so port_ is already final. The wait below matters for a server
    // destroyed at once: httplib's stop() has no effect before the listener runs, and the join
    // would then not return.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
    // httplib's stop() asserts that its socket is still open, so a second
    // call while the listener winds down (slower on Windows) would abort.
    std::call_once(stopped_, [this] {
        server_.stop();
        // The listener waits for its workers before it ends, so calling stop() from a route
        // handler would deadlock here.
        if (thread_.joinable()) thread_.join();
    });
}

std::string FakeServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeServer::on(const std::string& method, const std::string& path, RouteHandler handler) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = std::move(handler);
}

void FakeServer::json(const std::string& method, const std::string& path, int status, const std::string& body) {
    text(method, path, status, body, "application/json");
}

void FakeServer::text(const std::string& method, const std::string& path, int status, const std::string& body,
                      const std::string& content_type) {
    on(method, path, [status, body, content_type](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, content_type);
    });
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeServer::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

std::size_t FakeServer::count(const std::string& path) const { return requests_to(path).size(); }

void FakeServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeServer::dispatch(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record;
    record.method = req.method;
    record.path = req.path;
    auto q = req.target.find('?');
    if (q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) record.headers.emplace(k, v);
    // params holds one value per name, and emplace keeps the first: for "?a=1&a=2", param("a")
    // gives "1".
    for (const auto& [k, v] : req.params) record.params.emplace(k, v);
    record.body = req.body;
    RouteHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the route is looked up, so requests that end in a 404 are counted too.
        requests_.push_back(record);
        auto it = routes_.find(req.method + " " + req.path);
        // The handler is copied and run after the lock is released, so it may itself call on() or
        // count(), and a slow one does not hold up other requests.
        if (it != routes_.end()) handler = it->second;
    }
    if (!handler) {
        res.status = 404;
        res.set_content("", "text/plain");
        return;
    }
    handler(req, res);
}

}  // namespace vellora::testing
