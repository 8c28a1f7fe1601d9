// Finding and merging the version documents of an assembly.
#include <gtest/gtest.h>

#include <functional>

#include "services/launcher_runtime/version.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;
using vellora::testing::TempDir;

namespace {

// Checks how the version document of an assembly is found and then merged with its parents. The
// lookup picks a folder under versions/ from the profile's game version and loader; loading
// follows inheritsFrom from one document to the next and joins them. Both report failure as an
// empty result, which is what the negative cases look for. The helpers here build the profile and
// the documents on disk, and each case gets a fresh temporary folder, so cases share no state.
models::ServerProfile profile(std::optional<std::string> mc, std::optional<std::string> loader) {
    models::ServerProfile p;
    p.name = "Test";
    p.minecraft_version = std::move(mc);
    p.loader = std::move(loader);
    return p;
}

// Folder and file take their name from the id argument, while an "id" already in the document is
// kept. Parent and child therefore always carry ids of their own to merge.
void add_version(const TempDir& dir, const std::string& id, const json& document = json::object()) {
    json doc = document;
    if (!doc.contains("id")) doc["id"] = id;
    dir.write("versions/" + id + "/" + id + ".json", doc.dump());
}

}  // namespace

TEST(FindVersionJson, PicksTheDocumentToLaunch) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;      // each with <name>/<name>.json
        std::vector<std::string> bare_folders;  // without their document
        std::optional<std::string> mc, loader;
        // An empty value means the lookup must find nothing.
        std::optional<std::string> expected;   // folder name
    };
    // For 1.20.1 with forge, the exact folder 1.20.1 loses to 1.20.1-forge-47.2.0. The spaces
    // around 1.12.2 are ignored, and as no folder has exactly that name, 1.12.2-forge is taken.
    // With neither version nor loader the first name in byte order wins: 1.20 comes before 1.9
    // because '2' sorts before '9'.
    const std::vector<Case> cases = {
        {"loader folder beats the plain one", {"1.20.1", "1.20.1-forge-47.2.0"}, {}, "1.20.1", "forge", "1.20.1-forge-47.2.0"},
        {"direct hit without loader", {"1.20.1", "1.20.1-forge-47.2.0"}, {}, "1.20.1", std::nullopt, "1.20.1"},
        {"missing direct hit falls to first pass", {"1.12.2-forge"}, {}, " 1.12.2 ", std::nullopt, "1.12.2-forge"},
        {"no name matches: first folder with its document", {"b-version", "c-version"}, {"a-version"}, "1.20.1", "fabric", "b-version"},
        {"byte-wise order puts 1.9 after 1.20", {"1.9", "1.20"}, {}, std::nullopt, std::nullopt, "1.20"},
        {"case-insensitive match", {"1.20.1-Forge"}, {}, "1.20.1", "FORGE", "1.20.1-Forge"},
        {"nothing usable", {}, {"empty"}, "1.20.1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& f : c.folders) add_version(dir, f);
        // A folder without its document is passed over even when it sorts first: a-version gives
        // way to b-version.
        for (const auto& f : c.bare_folders) fs::create_directories(dir / ("versions/" + f));
        auto found = find_version_json_path(dir.path(), profile(c.mc, c.loader));
        if (!c.expected) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, dir.path() / "versions" / *c.expected / (*c.expected + ".json"));
        }
    }
}

TEST(FindVersionJson, NoVersionsFolderFindsNothing) {
    TempDir dir;
    EXPECT_FALSE(find_version_json_path(dir.path(), profile("1.20.1", std::nullopt)));
}

// The linked folder holds a matching linked.json and is the only candidate, so the fallback to the
// first folder with a document would return it if links counted.
TEST(FindVersionJson, LinkedFoldersDoNotCount) {
#ifdef _WIN32
    GTEST_SKIP() << "the C++ library of MinGW-w64 makes no symbolic links";
#endif
    TempDir dir;
    TempDir elsewhere;
    elsewhere.write("linked/linked.json", "{}");
    fs::create_directories(dir / "versions");
    fs::create_directory_symlink(elsewhere / "linked", dir / "versions/linked");
    EXPECT_FALSE(find_version_json_path(dir.path(), profile("1.20.1", "forge")));
}

// Objects merge key by key, so b keeps x from the parent and takes y = 3 from the child. Arrays
// join with the parent's items first. Anything else is replaced, even by another type, and a null
// in the child is stored as a value rather than removing the key.
TEST(MergeJson, ChildWinsArraysConcatenate) {
    json parent = json::parse(R"({"a":[1],"b":{"x":1,"y":2},"c":1,"keep":true})");
    json child = json::parse(R"({"a":[2],"b":{"y":3},"c":"s","new":null})");
    EXPECT_EQ(merge_json_values(parent, child),
              json::parse(R"({"a":[1,2],"b":{"x":1,"y":3},"c":"s","keep":true,"new":null})"));
    // When the two kinds differ the child replaces the parent whole, even if the child is empty.
    EXPECT_EQ(merge_json_values(json::array({1}), json::object()), json::object());
    EXPECT_EQ(merge_json_values(json::object({{"a", 1}}), json(5)), json(5));
}

TEST(LoadMergedVersion, FollowsTheChain) {
    TempDir dir;
    add_version(dir, "1.20.1",
                {{"mainClass", "net.minecraft.client.main.Main"},
                 {"libraries", {{{"name", "a:a:1"}}}},
                 {"arguments", {{"game", {"--parent"}}}}});
    // The spaces in inheritsFrom must be trimmed before it names a folder. The child has no
    // mainClass, so the merged one can only come from the parent.
    add_version(dir, "forge", {{"inheritsFrom", " 1.20.1 "}, {"libraries", {{{"name", "b:b:1"}}}},
                               {"arguments", {{"game", {"--child"}}}}});
    auto merged = load_merged_version_object(dir / "versions/forge/forge.json", dir.path());
    ASSERT_TRUE(merged);
    EXPECT_EQ((*merged)["id"], "forge");
    EXPECT_EQ((*merged)["mainClass"], "net.minecraft.client.main.Main");
    EXPECT_EQ((*merged)["libraries"], json::parse(R"([{"name":"a:a:1"},{"name":"b:b:1"}])"));
    EXPECT_EQ((*merged)["arguments"]["game"], json::parse(R"(["--parent","--child"])"));
}

TEST(LoadMergedVersion, BrokenChainsGiveNothing) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> setup;
        std::string start;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"cycle", [](const TempDir& d) { add_version(d, "a", {{"inheritsFrom", "b"}}); add_version(d, "b", {{"inheritsFrom", "a"}}); }, "a", false},
        {"missing parent", [](const TempDir& d) { add_version(d, "a", {{"inheritsFrom", "ghost"}}); }, "a", false},
        {"invalid parent", [](const TempDir& d) { add_version(d, "a", {{"inheritsFrom", "p"}}); d.write("versions/p/p.json", "{oops"); }, "a", false},
        {"nine documents load", [](const TempDir& d) {
             // Eight links, v0 to v1 up to v7 to v8, with v8 ending the chain: nine documents, the
             // longest chain that loads.
             for (int i = 0; i < 8; ++i) add_version(d, "v" + std::to_string(i), {{"inheritsFrom", "v" + std::to_string(i + 1)}});
             add_version(d, "v8"); }, "v0", true},
        {"ten documents fail", [](const TempDir& d) {
             // One more link, v8 to v9, makes ten documents.
             for (int i = 0; i < 9; ++i) add_version(d, "v" + std::to_string(i), {{"inheritsFrom", "v" + std::to_string(i + 1)}});
             add_version(d, "v9"); }, "v0", false},
        {"numeric inheritsFrom is ignored", [](const TempDir& d) { add_version(d, "a", {{"inheritsFrom", 5}}); }, "a", true},
        {"blank inheritsFrom is ignored", [](const TempDir& d) { add_version(d, "a", {{"inheritsFrom", "  "}}); }, "a", true},
        {"parent nested 100,000 deep", [](const TempDir& d) {
             // The brackets balance, so unlike the invalid parent above this is well-formed JSON;
             // what is unusual is its depth.
             add_version(d, "a", {{"inheritsFrom", "p"}});
             d.write("versions/p/p.json", std::string(100000, '[') + std::string(100000, ']')); }, "a", false},
        // versions/../secret/../secret.json would be <data>/secret.json.
        {"parent outside versions/", [](const TempDir& d) {
             // The secret folder exists so that the path through it resolves, and secret.json is
             // valid, so only the parent's name can be the reason to refuse.
             add_version(d, "a", {{"inheritsFrom", "../secret"}}); d.write("secret/keep", ""); d.write("secret.json", "{}"); }, "a", false},
        {"parent below another folder", [](const TempDir& d) {
             // The name is b\c, and its document is written too, so the refusal comes from the
             // separator and not from a missing file.
             add_version(d, "a", {{"inheritsFrom", "b\\c"}}); add_version(d, "b\\c"); }, "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setup(dir);
        auto merged = load_merged_version_object(dir / ("versions/" + c.start + "/" + c.start + ".json"), dir.path());
        EXPECT_EQ(merged.has_value(), c.loads);
    }
}

// No document b exists, so following the inheritsFrom inside the array would make the load fail.
// Only a root that is an object can name a parent.
TEST(LoadMergedVersion, NonObjectRootStandsAlone) {
    TempDir dir;
    dir.write("versions/a/a.json", R"([{"inheritsFrom":"b"}])");
    auto merged = load_merged_version_object(dir / "versions/a/a.json", dir.path());
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->is_array());
}
