#pragma once
// What a hostile or broken server answers, for the tests that hold every
// reading path (API answers, manifests, version documents, status, update,
// optional mods, runtime archive, agent jar) to a clear error and no crash.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace vellora::testing {

// "[[[…]]]", arrays nested `depth` deep (200 KB at the default).
std::string deeply_nested(std::size_t depth = 100000);

struct HostileAnswer {
    std::string name;
    // Installs the answer for GET `path` on the server.
    std::function<void(FakeServer&, const std::string& path)> serve;
    // Text the reader's error chain holds when it reads JSON.
    std::string cause;
    // The transfer itself succeeds and only the bytes are wrong, so a reader
    // of files fails on their content (checksum, archive) instead.
    bool transfer_ok = false;
};

// Nesting 100,000 deep; a body one byte over `cap` without a declared
// length; a declared length over `cap`; a body cut short of its declared
// length; a body longer than it declares.
std::vector<HostileAnswer> hostile_answers(std::uint64_t cap);

// Copies of `good` in which one value, at each place of the document in
// turn (the whole document included), is replaced by one of another type:
// null, a boolean, a negative, a huge or a fractional number, text, an
// array, an object.
std::vector<json> wrong_type_variants(const json& good);

// Runs `read`: it must throw vellora::Error whose chain holds `cause`.
void expect_error_with(const std::function<void()>& read, const std::string& cause, const std::string& what);
// Runs `read`: it may succeed or throw vellora::Error, nothing else.
void expect_clear_outcome(const std::function<void()>& read, const std::string& what);

}  // namespace vellora::testing
