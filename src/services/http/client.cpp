/*
 * Sends HTTP requests through libcurl and returns the answer, its body either gathered in memory
 * or handed to a sink as it arrives. Each request goes through perform, which sets up the calling
 * thread's curl handle and a Transfer on its stack. The curl callbacks share that Transfer:
 * headers fill the response, the first body chunk settles whether the body is wanted, and then
 * chunks are counted, throttled and delivered. A callback can only tell curl to abort, so it
 * leaves the cause in the Transfer for perform to throw once curl returns. The remaining helpers
 * build and split addresses and word messages.
 */
#include "services/http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/per_thread.hpp"
#include "core/strings.hpp"
#include "services/http/stall.hpp"

namespace vellora::services::http {
namespace {

// Both the Client constructor and thread_handle call this; call_once makes a second thread wait
// until the first has finished the set-up.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread: reusing it keeps its connections alive.
struct HandleCleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// Gives the same handle for every request of a thread. A sink must therefore not send another
// request from its callbacks: that would reset the handle in the middle of its own transfer.
CURL* thread_handle() {
    static PerThread<CURL, HandleCleanup> handles;
    if (CURL* handle = handles.get()) {
        // Reset drops the options, with their pointers to the previous call's locals, but leaves
        // open connections in place.
        curl_easy_reset(handle);
        return handle;
    }
    global_init();
    CURL* handle = curl_easy_init();
    if (!handle) throw Error("failed to create HTTP handle");
    handles.set(handle);
    return handle;
}

using Clock = std::chrono::steady_clock;

// Keep in step with is_followed_scheme: that one checks the address beforehand, this list binds
// curl itself, redirects included.
constexpr const char* kFollowedSchemes = "http,https";
constexpr long kStreamBuffer = 128L * 1024;

// The state of one transfer. The callbacks run on the thread that is inside curl_easy_perform, so
// these fields need no lock.
struct Transfer {
    const Request* request = nullptr;
    const std::stop_token* shutdown = nullptr;
    const Sink* sink = nullptr;
    BandwidthCap* cap = nullptr;  // for capped requests
    // A stop noticed in the write callback ends curl with a write error, not an abort, so it needs
    // its own mark.
    bool stopped_in_cap = false;
    Response response;
    bool head_seen = false;
    bool refused = false;
    // An exception must not unwind through curl's C code; on_write keeps it here and perform
    // rethrows it.
    std::exception_ptr sink_error;

    // Body bound: at most `max_body` bytes (0: none), and with `exact` as
    // many as the answer declares.
    std::uint64_t max_body = 0;
    bool exact = false;
    // Bytes as on_write gets them: decoded for a compressed answer, as sent when `exact` leaves
    // decoding off.
    std::uint64_t received = 0;
    std::optional<Error> limit_error;

    // Stall watch: the last time a byte moved either way.
    std::chrono::milliseconds stall{0};
    Clock::time_point last_activity = Clock::now();
    curl_off_t seen_down = 0;
    curl_off_t seen_up = 0;
    bool stalled = false;

    std::string location;  // of the last redirect answer
};

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && to_lower_ascii(text.substr(0, prefix.size())) == prefix;
}

// Status line "HTTP/1.1 404 Not Found": remember the last one (redirects and
// 100-continue come first).
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_activity = Clock::now();
    std::string_view line(data, size * count);
    if (starts_with_ignore_case(line, "location:")) t->location = trim(line.substr(9));
    if (line.starts_with("HTTP/")) {
        // For "HTTP/1.1 404 Not Found" the text after the first space is "404 Not Found" and after
        // the second "Not Found". HTTP/2 has no phrase; the reason then stays empty until
        // begin_body fills it.
        auto first = line.find(' ');
        if (first != std::string_view::npos) {
            auto rest = line.substr(first + 1);
            auto second = rest.find(' ');
            std::string reason = second == std::string_view::npos ? "" : trim(rest.substr(second + 1));
            t->response.reason = reason;
        }
        // A status line starts a new answer, so the headers of a redirect before it are dropped.
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        t->response.headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
    }
    return size * count;
}

// Completes the head of the response and decides once whether the body is wanted. It runs for
// every chunk, and once more from perform for an answer without a body; after the first call it
// just repeats the decision.
bool begin_body(Transfer* t, CURL* h) {
    if (t->head_seen) return !t->refused;
    t->head_seen = true;
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    t->response.status = static_cast<int>(code);
    if (t->response.reason.empty()) t->response.reason = reason_phrase(t->response.status);
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) t->response.content_length = static_cast<std::uint64_t>(length);
    // The sink is asked before the size is checked, so an answer it turns down comes back as a
    // response and not as a size error.
    if (t->sink && t->sink->start && !t->sink->start(t->response)) t->refused = true;
    if (!t->refused && t->response.content_length && t->max_body > 0 && *t->response.content_length > t->max_body) {
        t->limit_error = Error(fmt::format("{} declares {} bytes, more than the {} allowed", t->request->url,
                                           *t->response.content_length, size_text(t->max_body)));
        t->refused = true;
    }
    return !t->refused;
}

// Counts a chunk against the body's bound; false once it is broken.
bool within_bound(Transfer* t, std::size_t n) {
    // Counted before delivery: with a bound of 1000 and 600 received, a chunk of 500 makes 1100
    // and none of it is passed on. This also catches a compressed answer whose declared length was
    // within the bound but which unpacks to more.
    t->received += n;
    if (t->max_body > 0 && t->received > t->max_body) {
        t->limit_error = Error(fmt::format("the answer from {} is larger than {}", t->request->url, size_text(t->max_body)));
        return false;
    }
    if (t->exact && t->response.content_length && t->received > *t->response.content_length) {
        t->limit_error = Error(fmt::format("the answer from {} is longer than the {} bytes it declares", t->request->url,
                                           *t->response.content_length));
        return false;
    }
    return true;
}

bool stop_requested(const Transfer* t) {
    return t->request->stop.stop_requested() || t->shutdown->stop_requested();
}

struct WriteContext {
    Transfer* transfer;
    CURL* handle;
};

// The order matters: a refused or oversized chunk returns before it takes anything from the shared
// budget.
size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* ctx = static_cast<WriteContext*>(user);
    auto* t = ctx->transfer;
    size_t n = size * count;
    if (!begin_body(t, ctx->handle)) return CURL_WRITEFUNC_ERROR;
    if (!within_bound(t, n)) return CURL_WRITEFUNC_ERROR;
    if (t->cap) {
        // Waiting here also holds up curl's progress calls on this thread, so take() has to watch
        // the stop tokens itself.
        if (!t->cap->take(n, [t] { return stop_requested(t); })) {
            t->stopped_in_cap = true;
            return CURL_WRITEFUNC_ERROR;
        }
        // Waiting on the budget is not the host stalling.
        t->last_activity = Clock::now();
    }
    if (!t->sink) {
        t->response.body.append(data, n);
        return n;
    }
    try {
        t->sink->data(data, n);
    } catch (...) {
        t->sink_error = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// curl calls this at least about once a second, idle or not: the stop token
// and the stall watch are both checked here.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (stop_requested(t)) return 1;
    auto now = Clock::now();
    // curl also calls with unchanged counters, so only a difference counts as activity.
    if (down != t->seen_down || up != t->seen_up) {
        t->seen_down = down;
        t->seen_up = up;
        t->last_activity = now;
    }
    // Returning 1 makes curl end with CURLE_ABORTED_BY_CALLBACK, as a stop request does; the flag
    // lets transfer_error tell the two apart.
    if (t->stall.count() > 0 && now - t->last_activity >= t->stall) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// The shorter of two limits where zero means none.
std::chrono::milliseconds shorter(std::chrono::milliseconds a, std::chrono::milliseconds b) {
    // (0, 30 s) gives 30 s and (10 s, 30 s) gives 10 s; with both zero the result is zero, which
    // turns the stall watch off.
    if (a.count() <= 0) return b;
    if (b.count() <= 0) return a;
    return std::min(a, b);
}

// Ends a request with an unwanted scheme before a handle is touched. An address that parse_url
// cannot split passes here and is left to curl.
void refuse_other_schemes(const std::string& url) {
    auto parts = parse_url(url);
    if (parts && !is_followed_scheme(parts->scheme)) {
        throw Error(fmt::format("refusing {}: only http and https addresses are requested", url));
    }
}

// The host a transfer was talking to when it ended (after any redirect).
std::string current_host(CURL* h, const Request& request) {
    // The string belongs to the handle: it is copied below and must not be freed.
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    auto parts = parse_url(effective ? std::string(effective) : request.url);
    if (parts && !parts->host.empty()) return parts->host;
    return request.url;
}

// The kind of a transport failure curl reports with `rc` (time-outs and
// aborts are told apart by the caller).
ErrorKind transport_kind(CURLcode rc) {
    // Codes not listed, such as too many redirects, count as internal.
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return ErrorKind::network_unreachable;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return ErrorKind::network_tls;
        default:
            return ErrorKind::internal;
    }
}

Error cancelled_error() { return Error(ErrorKind::cancelled, "request cancelled"); }

// The error of a transfer that curl ended with `rc`, worded with the
// address and the limit that ended it.
Error transfer_error(const Transfer& t, CURL* h, CURLcode rc, const char* errbuf, const Limits& limits,
                     Clock::duration elapsed) {
    const Request& request = *t.request;
    // curl does not write a detailed message for every failure; the general text for the code
    // fills in.
    std::string text = trim(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        if (t.stalled) return stall_error(current_host(h, request), t.stall);
        return cancelled_error();
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        // curl has one code for both time limits, so the time spent tells them apart. With a
        // request limit of 10 s, a failure after 10.1 s is put down to that limit and one after 5
        // s to the connection.
        if (request.timeout.count() > 0 && elapsed >= request.timeout) {
            return Error(ErrorKind::network_timeout,
                         fmt::format("request to {} timed out after {}", request.url, duration_text(request.timeout)))
                .caused_by(text);
        }
        return Error(ErrorKind::network_timeout,
                     fmt::format("could not connect to {} within {}", request.url, duration_text(limits.connect)))
            .caused_by(text);
    }
    // Without a redirect seen, the scheme was the request's own and the general error at the end
    // applies.
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && !t.location.empty()) {
        return Error(fmt::format("refusing the redirect from {} to {}: only http and https addresses are followed",
                                 request.url, t.location));
    }
    if (rc == CURLE_PARTIAL_FILE) {
        return Error(ErrorKind::network_unreachable, fmt::format("the answer from {} ended early", request.url))
            .caused_by(text);
    }
    return Error(transport_kind(rc), text);
}

// Runs one request on the calling thread and blocks until it ends. Without a sink the body is
// gathered in the response. A status such as 404 is still a normal return; exceptions stand for
// transport failures, broken limits, cancellation and whatever the sink throws.
Response perform(const Client& client, const Request& request, const Sink* sink) {
    refuse_other_schemes(request.url);
    const Limits& limits = client.limits();
    CURL* h = thread_handle();
    Transfer t;
    t.request = &request;
    t.shutdown = &client.shutdown_token();
    t.sink = sink;
    if (request.capped) t.cap = &client.bandwidth_cap();
    // A request can shorten the client's stall limit but not lengthen it.
    t.stall = shorter(request.stall_timeout, limits.stall);
    t.exact = request.body_bound == BodyBound::declared;
    // In the remaining case the zero means that no maximum is checked.
    t.max_body = request.body_bound == BodyBound::memory     ? limits.memory_body
                 : request.body_bound == BodyBound::declared ? limits.download_body
                                                             : 0;
    WriteContext ctx{&t, h};
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kFollowedSchemes);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kFollowedSchemes);
    curl_easy_setopt(h, CURLOPT_USERAGENT, client.user_agent().c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for its time-outs, which would concern the whole process and
    // not just this thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // A declared length counts the bytes on the wire, so those are not decoded.
    if (!t.exact) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // Zero leaves curl's own default in force, not an endless wait.
    if (limits.connect.count() > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ctx);
    // Progress calls are off by default; without this line on_progress would not run, and an idle
    // transfer would notice neither a stop nor a stall.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Streamed bodies are large: a bigger receive buffer means fewer reads
    // and callbacks per megabyte (the curl tool reads 100 KB at a time).
    if (sink) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kStreamBuffer);
    if (request.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));

    struct curl_slist* headers = nullptr;
    for (const auto& hd : request.headers) headers = curl_slist_append(headers, (hd.name + ": " + hd.value).c_str());
    // curl stores just the pointer to this list, so the guard must live until the transfer is
    // over. It also frees the list when an exception leaves the function.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        const std::string& body = request.body ? *request.body : std::string();
        // The size goes first: curl then copies exactly that many bytes, where it would otherwise
        // stop at the first zero byte.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (request.method != "GET") {
        // This replaces only the method's name; a body is still handed over through the POST
        // options.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
        }
    }

    auto started = Clock::now();
    // The set-up above must not count towards the stall time.
    t.last_activity = started;
    CURLcode rc = curl_easy_perform(h);
    // The marks left by the callbacks are read before `rc`, which would report each of these cases
    // as the same write error.
    if (t.stopped_in_cap) throw cancelled_error();
    if (t.sink_error) std::rethrow_exception(t.sink_error);
    if (t.limit_error) throw *t.limit_error;
    // A refusal by the sink is a normal outcome: the caller gets status and headers without a
    // body.
    if (rc == CURLE_WRITE_ERROR && t.refused) return t.response;
    if (rc != CURLE_OK) throw transfer_error(t, h, rc, errbuf, limits, Clock::now() - started);
    // A response without a body never reached the write callback.
    begin_body(&t, h);
    if (t.limit_error) throw *t.limit_error;
    // `exact` left decoding off, so both numbers count the same bytes. A refused body is exempt,
    // as it was never meant to be complete.
    if (t.exact && !t.refused && t.response.content_length && t.received != *t.response.content_length) {
        throw Error(ErrorKind::network_unreachable,
                    fmt::format("the answer from {} ended after {} of the {} bytes it declares", request.url, t.received,
                                *t.response.content_length));
    }
    return t.response;
}

}  // namespace

Request Request::get(std::string url) {
    Request r;
    r.url = std::move(url);
    return r;
}

Request Request::post_json(std::string url, const json& body) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = to_compact(body);
    r.header("Content-Type", "application/json");
    return r;
}

// Adds and never replaces: a name given twice is sent twice, also for the Content-Type that
// post_json sets.
Request& Request::header(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

// Gives "404 Not Found", or just "599" when neither the server nor reason_phrase has words for the
// status.
std::string Response::status_text() const {
    std::string phrase = reason.empty() ? reason_phrase(status) : reason;
    return phrase.empty() ? std::to_string(status) : std::to_string(status) + " " + phrase;
}

Client::Client(std::string user_agent, Limits limits, std::stop_token shutdown, std::vector<config::FileMirror> mirrors)
    : user_agent_(std::move(user_agent)), limits_(limits), shutdown_(std::move(shutdown)), mirrors_(std::move(mirrors)) {
    global_init();
}

Response Client::send(const Request& request) const { return perform(*this, request, nullptr); }

Response Client::stream(const Request& request, const Sink& sink) const { return perform(*this, request, &sink); }

Response Client::head(const Request& request) const {
    // Since `start` answers false, `data` is never called and may be null. The request goes out
    // with its own method, and a body is cut off at its first chunk.
    const Sink refuse_body{.start = [](const Response&) { return false; }, .data = nullptr};
    return perform(*this, request, &refuse_body);
}

bool is_followed_scheme(std::string_view scheme) {
    std::string lower = to_lower_ascii(scheme);
    return lower == "http" || lower == "https";
}

std::string duration_text(std::chrono::milliseconds duration) {
    // 30000 gives "30 s", while 1500 stays "1500 ms" so that nothing is rounded.
    if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
    return fmt::format("{} ms", duration.count());
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024;
    constexpr std::uint64_t mib = kib * 1024;
    // Only exact multiples get the larger unit: 1,572,864 is 1.5 MiB and becomes "1536 KiB", and
    // 1500 stays "1500 bytes". The lower bounds keep 0 from becoming "0 MiB".
    if (bytes >= mib && bytes % mib == 0) return fmt::format("{} MiB", bytes / mib);
    if (bytes >= kib && bytes % kib == 0) return fmt::format("{} KiB", bytes / kib);
    return fmt::format("{} bytes", bytes);
}

std::string reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

// Encodes as HTML forms do, with a space as "+": "a b/c" becomes "a+b%2Fc". The slash is 0x2F,
// whose halves 2 and 15 pick "2" and "F".
std::string form_encode(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would index outside the table for text beyond
    // ASCII.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
        }
    }
    return out;
}

// Puts the parameters before any fragment, where a server can see them: "/p?a=1#top" with b=2
// becomes "/p?a=1&b=2#top". Keys and values are encoded here, so pass them raw.
std::string append_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& params) {
    if (params.empty()) return url;
    std::string base = url;
    std::string fragment;
    if (auto hash = base.find('#'); hash != std::string::npos) {
        fragment = base.substr(hash);
        base.resize(hash);
    }
    std::string query;
    for (const auto& [key, value] : params) {
        if (!query.empty()) query += '&';
        query += form_encode(key) + "=" + form_encode(value);
    }
    auto q = base.find('?');
    if (q == std::string::npos) {
        // "/p" gets a "?", "/p?" takes the query as it is, and "/p?a=1" needs an "&".
        base += "?" + query;
    } else if (q + 1 == base.size()) {
        base += query;
    } else {
        base += "&" + query;
    }
    return base + fragment;
}

// Splits an address with curl's own parser, so checks made here read it as the transfer will.
// Gives nullopt when curl rejects the text; a missing host or query is an empty string.
std::optional<UrlParts> parse_url(const std::string& text) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which) -> std::string {
        // curl allocates each part, so it is copied and then released with curl_free.
        char* out = nullptr;
        if (curl_url_get(url.get(), which, &out, 0) != CURLUE_OK || !out) return "";
        std::string s(out);
        curl_free(out);
        return s;
    };
    UrlParts parts{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PATH), part(CURLUPART_QUERY)};
    if (parts.scheme.empty()) return std::nullopt;
    if (parts.path.empty()) parts.path = "/";
    return parts;
}

}  // namespace vellora::services::http
