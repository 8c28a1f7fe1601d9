/*
 * Pins the glob language of compile_globset: which paths a compiled set accepts, which pattern
 * lists give no set, and which patterns are refused. A table drives the matching rules, one
 * pattern list and one path to a row, and the other tests cover blank lists, malformed or very
 * deeply nested patterns, and long repetitive paths. An empty optional means there is nothing to
 * match with, while a bad pattern throws an Error.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/launcher_install/policy.hpp"

namespace vellora::services::launcher_install {
namespace {

// One row of the table; matches is true when at least one of the patterns accepts the whole path.
struct GlobCase {
    std::vector<std::string> patterns;
    std::string path;
    bool matches;
};

TEST(GlobSet, MatchesTheDocumentedSemantics) {
    const std::vector<GlobCase> cases = {
        // "*" and "?" cross "/".
        {{"*.txt"}, "readme.txt", true},
        {{"*.txt"}, "docs/readme.txt", true},
        {{"mods/*"}, "mods/x/b.jar", true},
        {{"a?c"}, "a/c", true},
        {{"a?c"}, "ac", false},
        // Whole-path matching.
        {{"config"}, "config", true},
        {{"config"}, "config/a.cfg", false},
        {{"config/**"}, "config/a.cfg", true},
        {{"config/**"}, "config/x/y/z.cfg", true},
        {{"config/**"}, "config", false},
        // "**" components.
        {{"mods/**"}, "mods/a.jar", true},
        {{"mods/**"}, "mods/x/b.jar", true},
        {{"mods/**"}, "config/c.cfg", false},
        {{"**/a.jar"}, "a.jar", true},
        {{"**/a.jar"}, "x/y/a.jar", true},
        {{"**/a.jar"}, "xa.jar", false},
        {{"a/**/b"}, "a/b", true},
        {{"a/**/b"}, "a/x/y/b", true},
        {{"a/**/b"}, "ab", false},
        {{"**"}, "anything/at/all", true},
        // Letter case matters.
        {{"*.JAR"}, "mods/a.jar", false},
        {{"*.JAR"}, "mods/a.JAR", true},
        // Classes.
        {{"file[0-9].txt"}, "file7.txt", true},
        {{"file[0-9].txt"}, "filex.txt", false},
        {{"file[!0-9].txt"}, "filex.txt", true},
        {{"file[^0-9].txt"}, "file7.txt", false},
        {{"[]]x"}, "]x", true},
        {{"a[-b]c"}, "a-c", true},
        {{"a[/]c"}, "a/c", true},
        // Braces.
        {{"*.{jar,zip}"}, "mods/a.zip", true},
        {{"*.{jar,zip}"}, "mods/a.toml", false},
        {{"{config,mods}/**"}, "mods/a.jar", true},
        {{"a{,b}c"}, "ac", true},
        {{"a{b,{c,d}e}f"}, "adef", true},
        // Backslash is an ordinary character, and patterns are normalised
        // to "/" before compiling.
        {{"mods\\*.jar"}, "mods/a.jar", true},
        // Non-ASCII: "?" is one character.
        {{"?.txt"}, "ж.txt", true},
        // Sets: any pattern.
        {{"a", "b/**", "*.c"}, "b/x", true},
        {{"a", "b/**", "*.c"}, "d", false},
    };
    for (const auto& c : cases) {
        auto set = compile_globset(c.patterns);
        // Stops here on an empty result, since the next line dereferences the set.
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(set->matches(c.path), c.matches) << c.patterns.front() << " vs " << c.path;
    }
}

TEST(GlobSet, BlankPatternListsGiveNoMatcher) {
    EXPECT_FALSE(compile_globset({}).has_value());
    EXPECT_FALSE(compile_globset({"  ", ""}).has_value());
}

TEST(GlobSet, InvalidPatternsFailNamingThePattern) {
    // Groups nested without end would recurse until the stack runs out.
    const std::string deep = std::string(200000, '{') + "a" + std::string(200000, '}');
    // The bad pattern stands behind a good one, so the error has to pick out the culprit instead
    // of naming the first pattern or the whole list.
    for (std::string bad : {std::string("mods/[a-"), std::string("{a,b"), std::string("[z-a]"), deep}) {
        try {
            compile_globset({"ok/**", bad});
            // Cut to 40 characters, because the deep pattern is 400001 characters long.
            FAIL() << bad.substr(0, 40);
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "invalid glob pattern: " + bad);
            // The chain holds the message that names the pattern and at least one cause beneath
            // it.
            EXPECT_GE(e.chain().size(), 2u);
        }
    }
    // Four levels of braces, with "d" in the innermost, must still compile: the refusal of the
    // deep pattern above may not reach ordinary nesting.
    const std::string nested = "{a,{b,{c,{d,e}}}}/x";
    EXPECT_TRUE(compile_globset({nested})->matches("d/x"));
}

// A backtracking matcher needs exponential time here; the state-set walk
// finishes at once (the test binary's time-out guards it).
TEST(GlobSet, PathologicalPatternsStayLinear) {
    std::string pattern;
    // Thirty stars can split a run of 20000 letters in a huge number of ways, and without a final
    // "b" a backtracking matcher would try them all before giving up.
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "b";
    // The two patterns need different endings: a path ending in "b" can only match the first, and
    // one ending in "y" only the second.
    auto set = compile_globset({pattern, "{*a,*aa,*aaa}*{x,y}"});
    std::string path(20000, 'a');
    EXPECT_FALSE(set->matches(path));
    EXPECT_TRUE(set->matches(path + "b"));
    EXPECT_TRUE(set->matches(path + "y"));
}

}  // namespace
}  // namespace vellora::services::launcher_install
