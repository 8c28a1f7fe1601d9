#pragma once
// The glob-set matcher of directory policies. Semantics:
//   "*"  any run of characters, "/" included;  "?"  any one character, "/" included;
//   "**" as a whole path component: any number of folders ("**/a" matches "a",
//        "a/**/b" matches "a/b", "a/**" everything below "a");
//   "[abc]", "[a-z]", "[!a]" / "[^a]"  character classes;  "{a,b}" alternatives
//        (nested at most 32 deep);
//   letter case matters; a backslash is an ordinary character.
// Every pattern compiles to a Thompson NFA and the set is matched by walking
// all its states at once, so matching is linear in the path length whatever
// the patterns (no backtracking).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::services::launcher_install {

class GlobSet {
public:
    // One NFA state. Character states consume one code point; Split states
    // fork without consuming anything.
    struct State {
        enum Kind : std::uint8_t { Char, Any, Class, Split, Match } kind = Match;
        char32_t ch = 0;
        std::uint32_t out = 0;
        std::uint32_t out2 = 0;
        std::uint32_t class_index = 0;
    };
    struct CharClass {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool contains(char32_t c) const;
    };

    // Compiles one pattern; throws Error with the reason ("unclosed character
    // class", ...) when it is not a valid glob.
    void add(std::string_view pattern);
    bool empty() const { return starts_.empty(); }
    // True when any pattern matches the whole path.
    bool matches(std::string_view path) const;

private:
    std::vector<State> states_;
    std::vector<CharClass> classes_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace vellora::services::launcher_install
