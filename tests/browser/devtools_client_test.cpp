// The DevTools client against a fake browser on a pipe pair (socket pairs
// on POSIX, anonymous pipes on Windows): the test reads the client's
// NUL-ended commands and writes whatever a browser (or a broken one) would
// send back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/browser/devtools_client.hpp"
#include "browser/pipe_pair.hpp"
#include "core/strings.hpp"

namespace vellora::testing {
namespace {

using app::browser::DevToolsClient;
using app::browser::DevToolsEvent;
using namespace std::chrono_literals;

// The browser's side of the connection.
class FakeBrowser {
public:
    // Two one-way pipes are crossed: what goes into `client_writes` comes out of `commands_`, and
    // what goes into `answers_` comes out of `client_reads`.
    FakeBrowser() {
        PipeEnds in = make_pipe();
        PipeEnds out = make_pipe();
        commands_ = in.read;
        client_writes = in.write;
        answers_ = out.write;
        client_reads = out.read;
    }
    // Only the browser's own two ends are closed here, and `quit` sets them to -1 so they are not
    // closed twice. The client's ends are left alone, since the tests hand them to a
    // `DevToolsClient`.
    ~FakeBrowser() {
        for (int fd : {commands_, answers_}) {
            if (fd >= 0) close_end(fd);
        }
    }

    // The next command the client sent (waits up to five seconds).
    json next_command() {
        for (;;) {
            // The buffer is searched before reading, because one read can bring two commands. The
            // second then stays in `buffer_` and the next call returns it without touching the
            // pipe. A partial command stays there too until its NUL arrives.
            if (auto end = buffer_.find('\0'); end != std::string::npos) {
                json message = parse_json(buffer_.substr(0, end));
                // The extra one removes the NUL itself, which would otherwise yield an empty
                // message next time.
                buffer_.erase(0, end + 1);
                return message;
            }
            char chunk[4096];
            // The five seconds apply to each read, so a command arriving in pieces gets the time
            // anew for each piece.
            long n = read_within(commands_, chunk, sizeof chunk, 5s);
            if (n < 0) throw Error("the client sent nothing");
            if (n == 0) throw Error("the client closed its side");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void write_raw(const std::string& bytes) { ASSERT_TRUE(write_all(answers_, bytes.data(), bytes.size())); }
    // The NUL is built by count because a "\0" literal converts to an empty string and the message
    // would go out without its end.
    void write(const json& message) { write_raw(message.dump() + std::string(1, '\0')); }
    void answer(const json& command, const json& result) { write({{"id", command["id"]}, {"result", result}}); }

    // The browser went away.
    void quit() {
        close_end(answers_);
        answers_ = -1;
        close_end(commands_);
        commands_ = -1;
    }

    int client_writes = -1;
    int client_reads = -1;

private:
    int commands_ = -1;
    int answers_ = -1;
    std::string buffer_;
};

// Events and the closing error as the client handed them over.
struct Seen {
    // Guards `events` and `closed`, which the handlers fill while the test's thread waits for
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DevToolsEvent> events;
    std::vector<std::string> closed;

    // The handler keeps a pointer to this object, so a `Seen` must outlive its client. The tests
    // declare it first, which destroys it last.
    DevToolsClient::EventHandler on_event() {
        return [this](const DevToolsEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            changed.notify_all();
        };
    }
    DevToolsClient::ClosedHandler on_closed() {
        return [this](const Error& e) {
            std::lock_guard lock(mutex);
            closed.push_back(e.chain_text());
            changed.notify_all();
        };
    }
    template <typename Pred>
    bool wait(Pred pred) {
        // The predicate runs with the mutex held, so it may read both lists but must not lock. It
        // is tested before the first sleep, so a change made earlier is not missed, and the result
        // is false if five seconds pass without it holding.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, pred);
    }
};

// Result and error become one string with a distinct prefix, so a table row can state either as
// plain text.
std::string outcome_of(const std::function<json()>& fn) {
    try {
        return "result " + fn().dump();
    } catch (const Error& e) {
        return "error " + e.chain_text();
    }
}

// What the browser does with the one command the client sends, and what the
// caller of that command gets.
struct OutcomeCase {
    const char* name;
    std::function<void(FakeBrowser&, const json& command)> browser;
    std::string expected;  // prefix of the outcome
    // This also selects the second half of the test: empty means the connection must still carry a
    // command, otherwise later commands must fail with this reason.
    std::string closed;    // prefix of the connection's closing error; empty: stays open
};

class DevToolsOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(DevToolsOutcomeTest, EveryCommandGetsExactlyOneOutcome) {
    const OutcomeCase& c = GetParam();
    FakeBrowser fake;
    Seen seen;
    // The bound is short so that the row without an answer ends quickly, and its error text quotes
    // the 300 ms.
    DevToolsClient client(fake.client_writes, fake.client_reads, 300ms);
    client.start(seen.on_event(), seen.on_closed());

    // `call` blocks until it has an outcome, so it runs on another thread while this one plays the
    // browser.
    auto outcome = std::async(std::launch::async, [&] {
        return outcome_of([&] { return client.call("Target.getTargets", {{"filter", json::array()}}); });
    });
    json command = fake.next_command();
    EXPECT_EQ(command["method"], "Target.getTargets");
    EXPECT_EQ(command["params"], json({{"filter", json::array()}}));
    c.browser(fake, command);
    // Five seconds is well beyond the client's own 300 ms bound, so running out here means the
    // client gave no outcome.
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready) << "the call hangs";
    std::string got = outcome.get();
    EXPECT_TRUE(got.starts_with(c.expected)) << got;

    if (c.closed.empty()) {
        EXPECT_FALSE(client.closed());
        // The connection still works after the outcome.
        auto next = std::async(std::launch::async, [&] { return outcome_of([&] { return client.call("Browser.getVersion"); }); });
        // After a timeout or a refusal the next command must still be sent and matched to its own
        // answer.
        fake.answer(fake.next_command(), {{"product", "Fake/1"}});
        EXPECT_EQ(next.get(), R"(result {"product":"Fake/1"})");
    } else {
        // The caller may get its error before the handler has run, so the closing is waited for
        // and not just read.
        ASSERT_TRUE(seen.wait([&] { return !seen.closed.empty(); })) << "the owner is told the connection broke";
        EXPECT_TRUE(seen.closed[0].starts_with(c.closed)) << seen.closed[0];
        // Later commands fail at once instead of waiting for the bound.
        auto start = std::chrono::steady_clock::now();
        std::string later = outcome_of([&] { return client.call("Browser.getVersion"); });
        EXPECT_TRUE(later.starts_with("error cannot send Browser.getVersion: " + c.closed)) << later;
        // 200 ms is below the client's bound of 300 ms, so a command that waited for its timeout
        // would be caught.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    }
    EXPECT_LE(seen.closed.size(), 1u);
}

// A refusal or a missing answer concerns one command, so those rows leave `closed` empty. A closed
// pipe or a message that cannot be parsed ends the connection for good, and the same reason then
// appears both in the caller's error and in the closing error.
INSTANTIATE_TEST_SUITE_P(
    Browser, DevToolsOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Answer",
                    [](FakeBrowser& f, const json& c) { f.answer(c, {{"targetInfos", json::array()}}); },
                    R"(result {"targetInfos":[]})", ""},
        OutcomeCase{"ProtocolError",
                    [](FakeBrowser& f, const json& c) {
                        f.write({{"id", c["id"]}, {"error", {{"code", -32601}, {"message", "'Target.getTargets' wasn't found"}}}});
                    },
                    "error the browser refused Target.getTargets: 'Target.getTargets' wasn't found", ""},
        // An answer in two writes, after an answer to nobody.
        OutcomeCase{"SplitAnswer",
                    [](FakeBrowser& f, const json& c) {
                        // No command has the id 999, so this answer must be dropped without
                        // disturbing the pending one.
                        f.write({{"id", 999}, {"result", json::object()}});
                        std::string text = json({{"id", c["id"]}, {"result", {{"ok", true}}}}).dump() + '\0';
                        // The first five bytes are just `{"id"`, which is not valid JSON. The
                        // client has to hold them until the NUL arrives. The pause makes it likely
                        // that it reads them separately.
                        f.write_raw(text.substr(0, 5));
                        std::this_thread::sleep_for(20ms);
                        f.write_raw(text.substr(5));
                    },
                    R"(result {"ok":true})", ""},
        OutcomeCase{"NoAnswer", [](FakeBrowser&, const json&) {},
                    "error no answer from the browser to Target.getTargets within 300 ms", ""},
        OutcomeCase{"BrowserGone", [](FakeBrowser& f, const json&) { f.quit(); },
                    "error Target.getTargets got no answer: the browser closed the DevTools connection",
                    "the browser closed the DevTools connection"},
        OutcomeCase{"MalformedMessage", [](FakeBrowser& f, const json&) { f.write_raw(std::string("{\"id\": 1, \"res", 14) + '\0'); },
                    "error Target.getTargets got no answer: the browser sent a malformed DevTools message",
                    "the browser sent a malformed DevTools message"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevToolsClientTest, AnswersFindTheirCommandsAndEventsKeepTheirOrderAndSession) {
    FakeBrowser fake;
    Seen seen;
    DevToolsClient client(fake.client_writes, fake.client_reads, 2s);
    client.start(seen.on_event(), seen.on_closed());

    std::promise<std::string> first, second;
    // The callback gets a result or an error, and the result pointer is null in the second case,
    // so it is tested before use.
    client.send("Runtime.evaluate", {{"expression", "1"}}, "S1",
                [&](const json* r, const Error*) { first.set_value(r ? r->dump() : "error"); });
    client.send("Runtime.evaluate", {{"expression", "2"}}, "S2",
                [&](const json* r, const Error*) { second.set_value(r ? r->dump() : "error"); });
    json a = fake.next_command();
    json b = fake.next_command();
    EXPECT_EQ(a["sessionId"], "S1");
    EXPECT_EQ(b["sessionId"], "S2");
    EXPECT_NE(a["id"], b["id"]);

    // Answers out of order, with events between them.
    fake.write({{"method", "Runtime.bindingCalled"}, {"params", {{"payload", "one"}}}, {"sessionId", "S2"}});
    // The second command is answered first. Matching by order of arrival would hand "two" to the
    // first promise.
    fake.answer(b, "two");
    fake.write({{"method", "Target.targetCreated"}, {"params", {{"targetInfo", {{"type", "page"}}}}}});
    fake.answer(a, "one");
    EXPECT_EQ(first.get_future().get(), R"("one")");
    EXPECT_EQ(second.get_future().get(), R"("two")");

    // Exactly two: the answers written between the events must not be delivered as events.
    ASSERT_TRUE(seen.wait([&] { return seen.events.size() == 2; }));
    EXPECT_EQ(seen.events[0].method, "Runtime.bindingCalled");
    EXPECT_EQ(seen.events[0].session, "S2");
    EXPECT_EQ(seen.events[0].params["payload"], "one");
    EXPECT_EQ(seen.events[1].method, "Target.targetCreated");
    // An event without a `sessionId` belongs to the browser as a whole and is reported with an
    // empty session.
    EXPECT_EQ(seen.events[1].session, "");
    EXPECT_TRUE(seen.closed.empty());
}

TEST(DevToolsClientTest, ClosingWithCommandsInFlightFailsThemAndReturns) {
    FakeBrowser fake;
    // The promise stands outside the block because the callback uses it while the client is being
    // destroyed.
    std::promise<std::string> outcome;
    {
        // The bound of ten seconds is much longer than the one second allowed below, so a timeout
        // cannot be what fails the command.
        DevToolsClient client(fake.client_writes, fake.client_reads, 10s);
        client.start(nullptr, nullptr);
        client.send("Browser.close", json::object(), {},
                    [&](const json*, const Error* e) { outcome.set_value(e ? e->chain_text() : "answered"); });
        // Reading the command first proves it was sent, so the client is destroyed with it really
        // in flight.
        fake.next_command();
    }
    auto future = outcome.get_future();
    ASSERT_EQ(future.wait_for(1s), std::future_status::ready);
    // The reason names the launcher as the side that closed, unlike the text used when the browser
    // goes away.
    EXPECT_EQ(future.get(), "Browser.close got no answer: the DevTools connection was closed by the launcher");
}

}  // namespace
}  // namespace vellora::testing
