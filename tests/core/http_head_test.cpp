// Client::head against a local server: the status and headers of the
// answer, whatever its status and however large its body, and a clear error
// when nothing answers.
#include <gtest/gtest.h>

#include <optional>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "services/http/client.hpp"
#include "support/fake_server.hpp"

namespace vellora {
namespace {

namespace http = services::http;

// Value of the first header with this name, ignoring case, so "date" finds the "Date" the handler
// sets; nullopt when there is none.
std::optional<std::string> header_of(const http::Response& response, const std::string& name) {
    for (const auto& h : response.headers) {
        if (equals_ignore_ascii_case(h.name, name)) return h.value;
    }
    return std::nullopt;
}

TEST(ClientHead, GivesTheHeadOfTheAnswerWithoutItsBody) {
    // Far larger than the client takes into memory: read, it would fail.
    constexpr std::uint64_t kCap = 1024;
    // 65,536 bytes, 64 times kCap. Declared before the server because the handler refers to it
    // from there and must not outlive it.
    const std::string large(64 * 1024, 'x');
    testing::FakeServer server;
    server.on("GET", "/file", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Date", "Wed, 16 Dec 2026 09:00:00 GMT");
        res.set_content(large, "application/octet-stream");
    });
    server.on("GET", "/moved", [&](const httplib::Request&, httplib::Response& res) {
        // The row for this path expects the status, length and date of /file, so the client must
        // follow the redirect and report the last answer, not the 302.
        res.status = 302;
        res.set_header("Location", server.url("/file"));
    });
    server.text("GET", "/missing", 404, "no such file");
    server.text("GET", "/broken", 503, std::string(8 * 1024, 'e'));
    server.on("GET", "/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    struct Case {
        const char* path;
        int status;
        std::string status_text;
        std::optional<std::uint64_t> length;  // none: not checked
        // Unlike `length`, this is compared in every row: none means the answer must have no Date
        // header.
        std::optional<std::string> date;
    };
    const Case cases[] = {
        {"/file", 200, "200 OK", large.size(), "Wed, 16 Dec 2026 09:00:00 GMT"},
        {"/moved", 200, "200 OK", large.size(), "Wed, 16 Dec 2026 09:00:00 GMT"},
        {"/missing", 404, "404 Not Found", std::nullopt, std::nullopt},
        {"/broken", 503, "503 Service Unavailable", std::nullopt, std::nullopt},
        {"/empty", 204, "204 No Content", std::nullopt, std::nullopt},
    };
    http::Client client{"test", {.memory_body = kCap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto head = client.head(http::Request::get(server.url(c.path)).header("X-Probe", "1"));
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.status_text(), c.status_text);
        if (c.length) {
            // The body stays empty, so the size can only come from what the answer's headers
            // announce.
            EXPECT_EQ(head.content_length, c.length);
        }
        EXPECT_EQ(header_of(head, "date"), c.date);
        EXPECT_TRUE(head.body.empty());
    }
    // The request goes as it was made.
    for (const auto& r : server.requests()) {
        // The server must see GET although head() was called. The probe header is checked on each
        // recorded request, so it has to survive the hop from /moved to /file too.
        EXPECT_EQ(r.method, "GET") << r.path;
        EXPECT_EQ(r.header("X-Probe"), "1") << r.path;
    }
}

TEST(ClientHead, NothingAnsweringIsAnError) {
    testing::FakeServer server;
    const std::string url = server.url("/file");
    server.stop();
    // Bounds the wait to 2 s should the closed port not refuse at once.
    http::Client client{"test", {.connect = std::chrono::milliseconds(2000)}};
    EXPECT_THROW(client.head(http::Request::get(url)), Error);
    // A scheme the client does not speak must fail with the same exception type as a dead server.
    EXPECT_THROW(client.head(http::Request::get("ftp://127.0.0.1/file")), Error);
}

}  // namespace
}  // namespace vellora
