/*
 * Sends DevTools commands as JSON messages ended by a zero byte and matches the answers to them by
 * id. send records a Pending entry and writes the message; the reader thread that start creates
 * takes in the stream, hands out answers and events, and fails commands whose time is up. Whoever
 * removes an entry from pending_ under mutex_ reports its outcome, so a reply runs at most once.
 * call waits for such a reply, so it must not be used on the reader thread, which would then wait
 * for itself.
 */
#include "app/browser/devtools_client.hpp"

#include <algorithm>
#include <future>
#include <vector>

namespace vellora::app::browser {
namespace {

// The size of one read, not a limit on messages: read_loop joins longer ones in its buffer.
constexpr std::size_t kReadChunk = 64 * 1024;

// The browser's text becomes the cause beneath the refused method. A message "Invalid parameters"
// with data "url" reads "Invalid parameters (url)".
Error protocol_error(const std::string& method, const json& error) {
    std::string text = "unknown error";
    if (const std::string* message = string_member(error, "message")) text = *message;
    if (const std::string* data = string_member(error, "data")) text += " (" + *data + ")";
    return Error(fmt::format("the browser refused {}", method), Error(text));
}

}  // namespace

// The bound applies separately to writing a message and to waiting for its answer.
DevToolsClient::DevToolsClient(int to_browser, int from_browser, std::chrono::milliseconds bound)
    : pipe_(DevToolsPipe::open(to_browser, from_browser)), bound_(bound) {}

// closed_ is set first so that the reader, on its way out, does not report a lost browser. The
// leftover commands are failed only after the join, when the reader can no longer touch them.
// Because of that join the client must not be destroyed from one of its own handlers.
DevToolsClient::~DevToolsClient() {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) closed_ = Error("the DevTools connection was closed by the launcher");
    }
    pipe_->stop();
    if (reader_.joinable()) reader_.join();
    fail_all(Error("the DevTools connection was closed by the launcher"), false);
}

// The handlers are stored before the thread starts, because the reader uses them without a lock.
void DevToolsClient::start(EventHandler on_event, ClosedHandler on_closed) {
    on_event_ = std::move(on_event);
    on_closed_ = std::move(on_closed);
    reader_ = std::thread([this] { read_loop(); });
}

std::optional<Error> DevToolsClient::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void DevToolsClient::send(const std::string& method, json params, const std::string& session, Reply reply) {
    json message = {{"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            Error error(fmt::format("cannot send {}", method), *closed_);
            if (reply) reply(nullptr, &error);
            return;
        }
        id = next_id_++;
        // Recorded before the message is written: the reader may receive the answer before write
        // has even returned, and would discard one with an unknown id.
        pending_[id] = Pending{method, std::move(reply), std::chrono::steady_clock::now() + bound_};
    }
    message["id"] = id;
    // Invalid UTF-8 is replaced instead of making dump throw, which would leave the entry just
    // recorded to run into its deadline.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    // Marks the end of the message. Inside the JSON a zero character is written as an escape, so
    // this byte cannot occur earlier.
    text.push_back('\0');

    std::string why;
    bool written = false;
    {
        // One message at a time: the browser reads a stream.
        // A browser that stops reading must not block the writer forever either.
        std::lock_guard lock(write_mutex_);
        written = pipe_->write(text, bound_, why);
    }
    if (written) return;
    Pending failed;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;  // already failed by the reader
        failed = std::move(it->second);
        pending_.erase(it);
    }
    Error error(fmt::format("cannot send {}", method), Error(why));
    if (failed.reply) failed.reply(nullptr, &error);
}

json DevToolsClient::call(const std::string& method, json params, const std::string& session) {
    // Shared with the reply, because call may give up and return while the reply is still to come.
    auto promise = std::make_shared<std::promise<json>>();
    auto future = promise->get_future();
    send(method, std::move(params), session, [promise](const json* result, const Error* error) {
        if (error) {
            promise->set_exception(std::make_exception_ptr(*error));
        } else {
            promise->set_value(result ? *result : json::object());
        }
    });
    // The reader gives every command an outcome within the bound; the extra
    // wait only guards against a reader that is not running.
    if (future.wait_for(bound_ + std::chrono::seconds(2)) != std::future_status::ready) {
        throw Error(fmt::format("no answer from the browser to {}", method));
    }
    return future.get();
}

void DevToolsClient::read_loop() {
    std::string buffer;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            if (!pending_.empty()) {
                auto first = std::min_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                                 return a.second.deadline < b.second.deadline;
                             })->second.deadline;
                // One millisecond is added so that the poll ends after the deadline, not just
                // before it. With 40 ms left it waits 41, with 1200 ms left the cap of 250, and
                // with a deadline already past 0.
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
                // Commands sent while polling set their own deadlines: look again soon.
                timeout = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 250));
            } else {
                timeout = 250;
            }
        }
        DevToolsPipe::Read got = pipe_->read(chunk.data(), chunk.size(), std::chrono::milliseconds(timeout));
        if (got.kind == DevToolsPipe::Read::Stopped) return;
        if (got.kind == DevToolsPipe::Read::Closed) {
            fail_all(Error("the browser closed the DevTools connection"), true);
            return;
        }
        if (got.kind == DevToolsPipe::Read::Failed) {
            fail_all(Error("the DevTools connection failed", Error(got.why)), true);
            return;
        }
        if (got.kind == DevToolsPipe::Read::Data) {
            buffer.append(chunk.data(), got.size);
            std::size_t start = 0;
            // Each zero byte ends one message. From "A", zero, "B", zero, "C" it handles A and B,
            // and the erase below leaves C to be completed by the next read.
            for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = end + 1) {
                handle(std::string_view(buffer).substr(start, end - start));
                // handle closes the connection on a malformed message; what follows in the buffer
                // is then not looked at.
                if (closed()) return;
            }
            buffer.erase(0, start);
        }
        // Runs after data as well as after an idle poll, so a steady flow of events cannot put off
        // the deadlines.
        expire_late();
    }
}

void DevToolsClient::handle(std::string_view text) {
    json message;
    try {
        message = parse_json(text);
        if (!message.is_object()) throw Error("not a JSON object");
    } catch (const std::exception& e) {
        // The stream can no longer be trusted: whatever answer was in it is lost.
        fail_all(Error("the browser sent a malformed DevTools message", e), true);
        return;
    }
    if (const json* id = member(message, "id"); id && id->is_number_unsigned()) {
        Pending entry;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(id->get<std::uint64_t>());
            if (it == pending_.end()) return;  // too late: its caller was already told
            entry = std::move(it->second);
            pending_.erase(it);
        }
        // A command sent without a reply handler ends here, and an error the browser returned for
        // it goes unnoticed.
        if (!entry.reply) return;
        if (const json* error = member(message, "error")) {
            Error e = protocol_error(entry.method, *error);
            entry.reply(nullptr, &e);
        } else {
            const json* result = member(message, "result");
            static const json empty = json::object();
            entry.reply(result ? result : &empty, nullptr);
        }
        return;
    }
    const std::string* method = string_member(message, "method");
    if (!method || !on_event_) return;
    // The session stays empty for events of the browser as a whole.
    DevToolsEvent event{*method, message.value("params", json::object()), ""};
    if (const std::string* session = string_member(message, "sessionId")) event.session = *session;
    on_event_(event);
}

// Late entries are gathered under the lock and answered after it is released, so a reply may use
// the client again. An answer that still arrives finds no entry and is dropped.
void DevToolsClient::expire_late() {
    std::vector<Pending> late;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.deadline <= now) {
                late.push_back(std::move(it->second));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : late) {
        Error error(fmt::format("no answer from the browser to {} within {} ms", entry.method, bound_.count()));
        if (entry.reply) entry.reply(nullptr, &error);
    }
}

void DevToolsClient::fail_all(const Error& error, bool notify) {
    std::map<std::uint64_t, Pending> failed;
    {
        std::lock_guard lock(mutex_);
        if (notify && closed_) notify = false;  // told once
        // The first reason is kept. Setting it and emptying pending_ under one lock means no
        // command slips in between: send checks closed_ under the same lock before it adds an
        // entry.
        if (!closed_) closed_ = error;
        failed.swap(pending_);
    }
    for (auto& [id, entry] : failed) {
        Error e(fmt::format("{} got no answer", entry.method), error);
        if (entry.reply) entry.reply(nullptr, &e);
    }
    // Comes last, when the waiting commands have had their errors.
    if (notify && on_closed_) on_closed_(error);
}

}  // namespace vellora::app::browser
