// The one JSON reading path: nesting is bounded at parse, so nothing that
// walks a value afterwards can be driven deep by what a server sends.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/json.hpp"
#include "support/hostile_answers.hpp"

namespace vellora {
namespace {

// Text with `depth` objects inside one another: objects(2) is {"k":{"k":0}}. The 0 adds no level,
// and there are no spaces, so the text can be compared with dump() as it is.
std::string objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"k":)";
    text += "0";
    return text + std::string(depth, '}');
}

TEST(JsonReading, NestingIsBoundedAtTheLimit) {
    struct Case {
        std::string name;
        std::string text;
        bool accepted;
    };
    // Arrays and objects count toward one limit: an array around kMaxJsonDepth objects is one
    // level too deep. The unfinished text must also fail for its depth, so the limit has to act
    // during the parse, before the missing brackets are noticed.
    const std::vector<Case> cases = {
        {"arrays at the limit", testing::deeply_nested(kMaxJsonDepth), true},
        {"objects at the limit", objects(kMaxJsonDepth), true},
        {"arrays one past", testing::deeply_nested(kMaxJsonDepth + 1), false},
        {"objects one past", objects(kMaxJsonDepth + 1), false},
        {"mixed one past", "[" + objects(kMaxJsonDepth) + "]", false},
        {"100,000 deep", testing::deeply_nested(), false},
        {"deep and unfinished", std::string(100000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            json value = parse_json(c.text);
            EXPECT_EQ(value.dump(), c.text);  // printing and copying stay within the stack
            json copy = value;
            EXPECT_EQ(copy, value);
            // The ordered form must hold the same depth, whether converted from a parsed value or
            // parsed directly.
            EXPECT_EQ(to_ordered(value).dump(), c.text);
            EXPECT_EQ(parse_ordered_json(c.text).dump(), c.text);
        } else {
            // The unary plus turns each lambda into a plain function pointer. Two lambdas have
            // different types and could not share this list otherwise.
            for (auto parse : {+[](std::string_view t) { parse_json(t); },
                               +[](std::string_view t) { parse_ordered_json(t); }}) {
                try {
                    parse(c.text);
                    ADD_FAILURE() << "accepted";
                } catch (const Error& e) {
                    EXPECT_EQ(e.message(), "JSON nested too deeply");
                }
            }
        }
    }
}

TEST(JsonReading, OtherFailuresKeepTheParserMessage) {
    // Shallow but malformed: nothing at all, a bad key, an unclosed array, a second value after
    // the first, and a byte that is not UTF-8. None may be reported as too deep.
    for (std::string text : {"", "{bad", "[1,2", "[1] [2]", "\"\xff\""}) {
        try {
            parse_json(text);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().starts_with("[json.exception.parse_error.")) << e.message();
        }
    }
    // parse_json gives the keys sorted, parse_ordered_json as written; space around the value is
    // accepted by the first.
    EXPECT_EQ(parse_json(R"( {"b":1,"a":[true,null]} )").dump(), R"({"a":[true,null],"b":1})");
    EXPECT_EQ(parse_ordered_json(R"({"b":1,"a":2})").dump(), R"({"b":1,"a":2})");
}

}  // namespace
}  // namespace vellora
