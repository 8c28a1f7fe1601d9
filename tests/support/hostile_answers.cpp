/*
 * Builds broken answers and malformed documents for reader tests, and checks how a reader fails on
 * them. Each entry of hostile_answers() installs a GET route on a FakeServer that misbehaves in
 * one way, in its nesting, its size or its declared length, and names the text expected in the
 * resulting error. wrong_type_variants() instead lists the places in a good document and swaps one
 * value at a time. The two expect functions run a reader and report anything but the allowed
 * outcome as a test failure.
 */
#include "support/hostile_answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/error.hpp"

namespace vellora::testing {
namespace {

// Sends `total` bytes of `fill` in 64 KiB pieces, made as they go.
bool send_filler(std::uint64_t total, std::size_t offset, httplib::DataSink& sink) {
    static const std::string piece(64 * 1024, ' ');
    // False tells httplib that the provider failed, so a caller that ends its body normally must
    // do so before offset reaches total.
    if (offset >= total) return false;
    // The last piece is cut to fit: a total of 100,001 goes out as 65,536 and then 34,465 bytes.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - offset));
    return sink.write(piece.data(), n);
}

// Lists a value before its children, starting with the empty pointer for the document itself. For
// {"a":[1]} the places are the root, /a and /a/0.
void collect_places(const json& value, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
    out.push_back(at);
    if (value.is_object()) {
        for (const auto& [key, element] : value.items()) collect_places(element, at / key, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) collect_places(value[i], at / i, out);
    }
}

}  // namespace

std::string deeply_nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::vector<HostileAnswer> hostile_answers(std::uint64_t cap) {
    return {
        {"nested 100,000 deep",
         [](FakeServer& server, const std::string& path) { server.json("GET", path, 200, deeply_nested()); },
         "JSON nested too deeply", true},
        {"one byte over the cap, length not declared",
         [cap](FakeServer& server, const std::string& path) {
             // cap is captured by value at each level because the handler and the provider run
             // long after hostile_answers() has returned.
             server.on("GET", path, [cap](const httplib::Request&, httplib::Response& res) {
                 res.set_chunked_content_provider("application/json", [cap](std::size_t offset, httplib::DataSink& sink) {
                     // A chunked body has no declared length, so the provider must say where it
                     // ends: done() closes it properly after cap + 1 bytes, leaving the size as
                     // the only thing wrong.
                     if (offset >= cap + 1) {
                         sink.done();
                         return true;
                     }
                     return send_filler(cap + 1, offset, sink);
                 });
             });
         },
         "is larger than"},
        {"declared length over the cap",
         [cap](FakeServer& server, const std::string& path) {
             server.on("GET", path, [cap](const httplib::Request&, httplib::Response& res) {
                 // The header announces twice the cap, so a reader can refuse before it takes in
                 // the body. The filler really is that long, so a reader that ignores the header
                 // still gets a complete transfer.
                 res.set_content_provider(static_cast<std::size_t>(cap * 2), "application/json",
                                          [cap](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              return send_filler(cap * 2, offset, sink);
                                          });
             });
         },
         "more than the"},
        {"cut short of its declared length",
         [](FakeServer& server, const std::string& path) {
             server.on("GET", path, [](const httplib::Request&, httplib::Response& res) {
                 res.set_header("Connection", "close");
                 res.set_content_provider(1000, "application/json",
                                          [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // The first call sends 6 of the 1000 declared bytes;
                                              // the second gives up, so the body ends early.
                                              if (offset > 0) return false;
                                              return sink.write("[1,2,3", 6);
                                          });
             });
         },
         "ended early"},
        {"longer than its declared length",
         [](FakeServer& server, const std::string& path) {
             server.on("GET", path, [](const httplib::Request&, httplib::Response& res) {
                 // The 14 bytes beyond the declared 5 would be taken for the start of the next
                 // answer if the client reused this connection.
                 res.set_header("Connection", "close");
                 // A client that honours the length keeps only "[1,2,", which is not complete
                 // JSON; hence the parse error although the transfer succeeds.
                 res.set_content_provider(5, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                     static const std::string body = R"([1,2,3,4,5,6,7,8,9])";
                     return sink.write(body.data(), body.size());
                 });
             });
         },
         "parse error", true},
    };
}

std::vector<json> wrong_type_variants(const json& good) {
    // One sample of each JSON type, with signed, unsigned and fractional numbers counted as
    // separate types.
    const std::vector<json> others = {nullptr,           true, -1, json(18446744073709551615ULL), 1.5, "x",
                                      json::array({1}), json::object({{"x", 1}})};
    std::vector<json::json_pointer> places;
    collect_places(good, json::json_pointer(), places);
    std::vector<json> out;
    for (const auto& place : places) {
        for (const auto& other : others) {
            const json& current = good.at(place);
            // Skipping the sample of the same type leaves seven variants per place: {"a":1} has
            // two places and gives 14 documents.
            if (current.type() == other.type()) continue;
            json copy = good;
            if (place.empty()) {
                copy = other;
            } else {
                copy.at(place) = other;
            }
            out.push_back(std::move(copy));
        }
    }
    return out;
}

// The cause is searched for in the text of the whole error chain, so it may come from any level of
// it. Failures are recorded without stopping the test, and what tells which case they belong to.
void expect_error_with(const std::function<void()>& read, const std::string& cause, const std::string& what) {
    try {
        read();
        ADD_FAILURE() << what << ": no error";
    } catch (const Error& e) {
        EXPECT_NE(e.chain_text().find(cause), std::string::npos) << what << ": " << e.chain_text();
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": not a launcher error: " << e.what();
    }
}

void expect_clear_outcome(const std::function<void()>& read, const std::string& what) {
    try {
        read();
    } catch (const Error& e) {
        // An Error is accepted here whatever its cause, as long as it carries a message.
        EXPECT_FALSE(e.message().empty()) << what;
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": not a launcher error: " << e.what();
    }
}

}  // namespace vellora::testing
