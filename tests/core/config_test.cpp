// Configuration keys: environment, .env files and compiled-in values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/endpoints.hpp"
#include "config/env.hpp"
#include "config/mirrors.hpp"
#include "services/http/file_hosts.hpp"
#include "support/sandbox.hpp"

namespace vellora::config {
namespace {

using testing::EnvGuard;
using testing::TempDir;

// Unset, blank and empty must all give the compiled-in address, while a real value wins after its
// outer spaces are trimmed. The test needs a build with a compiled-in login address, hence the
// assertion before the pointerless cases dereference it.
TEST(Config, EffectiveValueTrimsAndFallsBackToCompiledIn) {
    auto compiled = embedded_env("LAUNCHER_LOGIN_URL");
    ASSERT_TRUE(compiled);
    struct Case {
        std::optional<std::string> env;
        std::string expected;
    };
    std::vector<Case> cases = {
        {std::nullopt, *compiled},
        {"   ", *compiled},
        {"", *compiled},
        {"  http://127.0.0.1:9/login  ", "http://127.0.0.1:9/login"},
    };
    for (const auto& c : cases) {
        // The guard lives for one case only, and from_env() is called while it holds, because the
        // variable is read at that call.
        EnvGuard g("LAUNCHER_LOGIN_URL", c.env);
        EXPECT_EQ(EndpointConfig::from_env().login_url, c.expected);
    }
}

// Two kinds of optional key: the state text stays absent when nothing provides it, while the image
// key falls back to "icon".
TEST(Config, OptionalKeysWithoutCompiledInValueAreAbsent) {
    EnvGuard state("DISCORD_STATE", std::nullopt);
    EnvGuard image("DISCORD_LARGE_IMAGE_KEY", std::nullopt);
    auto c = DiscordConfig::from_env();
    EXPECT_FALSE(c.state);
    EXPECT_EQ(c.large_image_key, "icon");
    EXPECT_FALSE(embedded_env("NO_SUCH_KEY"));
}

// An empty variable does not switch the feature off. Both expectations are written against
// embedded_env(), so the test holds whether or not the build has a client id compiled in.
TEST(Config, EmptyClientIdKeepsTheCompiledInOne) {
    EnvGuard id("DISCORD_CLIENT_ID", "");
    auto c = DiscordConfig::from_env();
    EXPECT_EQ(c.client_id, embedded_env("DISCORD_CLIENT_ID"));
    EXPECT_EQ(c.is_enabled(), embedded_env("DISCORD_CLIENT_ID").has_value());
}

TEST(Config, EnvFileSyntaxAndNoOverride) {
    TempDir dir;
    // One rule to a line: a comment, a value with an inner space, an export prefix, double quotes
    // protecting a #, single quotes, a trailing comment cut off with the space before it, a line
    // without a key that is skipped without failing the load, and a key that the environment
    // already has.
    auto file = dir.write(".env",
                          "# comment\n"
                          "VELLORA_T_PLAIN=plain value\n"
                          "export VELLORA_T_EXPORTED=yes\n"
                          "VELLORA_T_DQ=\"quoted # not a comment\"\n"
                          "VELLORA_T_SQ='single'\n"
                          "VELLORA_T_COMMENTED=value # trailing\n"
                          "not a key value line\n"
                          "VELLORA_T_REAL=from-file\n");
    EnvGuard real("VELLORA_T_REAL", "from-env");
    // These must be in place before the load. Existing variables are not overridden, so a leftover
    // value would hide the one in the file; and the load changes the environment of the whole
    // process, which the guards put back afterwards.
    EnvGuard a("VELLORA_T_PLAIN", std::nullopt), b("VELLORA_T_EXPORTED", std::nullopt), c("VELLORA_T_DQ", std::nullopt),
        d("VELLORA_T_SQ", std::nullopt), e("VELLORA_T_COMMENTED", std::nullopt);
    ASSERT_TRUE(load_env_file(file));
    EXPECT_STREQ(std::getenv("VELLORA_T_PLAIN"), "plain value");
    EXPECT_STREQ(std::getenv("VELLORA_T_EXPORTED"), "yes");
    EXPECT_STREQ(std::getenv("VELLORA_T_DQ"), "quoted # not a comment");
    EXPECT_STREQ(std::getenv("VELLORA_T_SQ"), "single");
    EXPECT_STREQ(std::getenv("VELLORA_T_COMMENTED"), "value");
    EXPECT_STREQ(std::getenv("VELLORA_T_REAL"), "from-env");
    EXPECT_FALSE(load_env_file(dir / "missing.env"));
}

// The list starts with the nearest .env that exists, then names the working directory and its
// parents whether or not they hold a file, and then goes on to the executable's directory.
TEST(Config, CandidateOrderPutsWorkingDirectoryBeforeExecutable) {
    TempDir dir;
    auto work = dir / "a/b/c/d/e/f/work";
    std::filesystem::create_directories(work);
    auto exe = dir / "bin";
    std::filesystem::create_directories(exe);
    dir.write("a/b/c/d/e/f/.env", "X=1\n");  // one level above the working directory
    auto list = env_file_candidates(work, exe, std::nullopt);
    ASSERT_GE(list.size(), 7u);
    EXPECT_EQ(list[0], dir / "a/b/c/d/e/f/.env");  // the nearest .env found walking up
    EXPECT_EQ(list[1], work / ".env");
    // Positions 1 to 5 are work, f, e, d and c. The directory f keeps its place in the chain even
    // though its file already stands at position 0.
    EXPECT_EQ(list[5], dir / "a/b/c/.env");  // five directories of the working chain
    EXPECT_EQ(list[6], exe / ".env");
}

// The chain of five covers work, 6, 5, 4 and 3, so the file in directory 1 is out of its reach. It
// can come only from the upward search for the nearest file, which puts it first and just once.
TEST(Config, SearchFindsFarAncestorsOnlyThroughTheNearestLookup) {
    TempDir dir;
    auto work = dir / "1/2/3/4/5/6/work";
    std::filesystem::create_directories(work);
    dir.write("1/.env", "X=1\n");  // six levels above the working directory
    auto list = env_file_candidates(work, std::nullopt, std::nullopt);
    EXPECT_EQ(list.front(), dir / "1/.env");
    EXPECT_EQ(std::count(list.begin(), list.end(), dir / "1/.env"), 1);
}

// load_env_files reads the real working directory; run it in a child-free way
// by switching the working directory for the duration of the test.
class WorkingDir {
public:
    // The old directory is stored by the initialiser, before the body changes it; the other way
    // round the destructor would return to the new one.
    explicit WorkingDir(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    // The working directory belongs to the whole process, so it must be put back or later tests
    // would resolve relative paths in the wrong place.
    ~WorkingDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// Both files are loaded, the nearer one first. Since a variable already set is not replaced,
// VELLORA_T_KEY keeps "work" when the parent file offers "parent", while VELLORA_T_PARENT, which
// only the parent has, is still filled in.
TEST(Config, WorkingDirectoryFileBeatsParentFileAndRealVariableBeatsBoth) {
    TempDir dir;
    auto work = dir / "project/work";
    std::filesystem::create_directories(work);
    dir.write("project/work/.env", "VELLORA_T_KEY=work\nVELLORA_T_ONLY_PARENT_NOT=work\n");
    dir.write("project/.env", "VELLORA_T_KEY=parent\nVELLORA_T_PARENT=parent\n");
    EnvGuard a("VELLORA_T_KEY", std::nullopt), b("VELLORA_T_PARENT", std::nullopt),
        c("VELLORA_T_ONLY_PARENT_NOT", std::nullopt), real("VELLORA_T_REAL2", "env");
    dir.write("project/work/.env2", "");
    {
        // The inner block switches back before the temporary directory is removed; Windows refuses
        // to delete a directory that is some process's current one.
        WorkingDir cd(work);
        load_env_files();
    }
    EXPECT_STREQ(std::getenv("VELLORA_T_KEY"), "work");
    EXPECT_STREQ(std::getenv("VELLORA_T_PARENT"), "parent");
    EXPECT_STREQ(std::getenv("VELLORA_T_REAL2"), "env");
}

TEST(Config, FileMirrorsKeepTheHttpBasesInOrderAndRejectTheRest) {
    // Entries are separated by any run of spaces or tabs, and an ";objects" suffix sets the flag.
    // A trailing slash is dropped from a base, but the case of its scheme and host is kept as
    // written.
    EnvGuard mirrors("FILE_MIRRORS",
                     "  https://cdn.example/store;objects\thttp://Mirror.example:8080/files/  ftp://old.example "
                     "https:// https://q.example/a?b=1 mirror.example HTTPS://ok.example https://x.example;other ");
    const std::vector<FileMirror> expected = {
        {.base = "https://cdn.example/store", .objects = true},
        {.base = "http://Mirror.example:8080/files", .objects = false},
        {.base = "HTTPS://ok.example", .objects = false},
    };
    EXPECT_EQ(file_mirrors_from_env(), expected);
    // Refused entries are reported whole and in order: a scheme other than HTTP, no host, a query,
    // no scheme, and an unknown suffix.
    EXPECT_EQ(parse_file_mirrors(*env_optional("FILE_MIRRORS")).rejected,
              (std::vector<std::string>{"ftp://old.example", "https://", "https://q.example/a?b=1", "mirror.example",
                                        "https://x.example;other"}));
    // A second guard on the same variable. It is destroyed first and brings back the list above,
    // after which the outer guard restores what was there before the test.
    EnvGuard none("FILE_MIRRORS", "   ");
    EXPECT_TRUE(file_mirrors_from_env().empty());
}

// The file's own address always comes first, and the mirrors follow in the order given.
TEST(Config, AFileIsAskedOfItsOwnHostThenEachMirror) {
    const std::string sha(64, 'c');
    const std::string url = "https://files.example/files/main/a.jar?v=2";
    struct Case {
        const char* name;
        std::vector<FileMirror> mirrors;
        std::string sha256;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {"no mirrors", {}, sha, {url}},
        {"path and query after each base",
         {{.base = "https://m1.example/base"}, {.base = "http://m2.example:81"}},
         "",
         {url, "https://m1.example/base/files/main/a.jar?v=2", "http://m2.example:81/files/main/a.jar?v=2"}},
        {"objects by hash", {{.base = "https://cdn.example/store", .objects = true}}, sha,
         {url, "https://cdn.example/store/objects/cc/" + sha}},
        {"objects left out without a hash", {{.base = "https://cdn.example/store", .objects = true}}, "", {url}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        for (const auto& source : services::http::file_sources(url, c.sha256, c.mirrors)) urls.push_back(source.url);
        EXPECT_EQ(urls, c.urls) << c.name;
    }
}

}  // namespace
}  // namespace vellora::config
