/*
 * Checks how launcher download entries are derived from version metadata. A Maven name turns into
 * a relative jar path, a version document turns into entries appended to an existing list, and a
 * server profile picks one metadata URL out of such a list. Entries are plain JSON objects whose
 * "path" text decides whether a file is already listed. The append tests compare all paths in
 * order first, then look at the url, hash and size of single entries by index.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "services/launcher_manifest/fetch.hpp"
#include "services/launcher_manifest/maven.hpp"
#include "services/launcher_manifest/version_files.hpp"

namespace vellora::services::launcher_manifest {
namespace {

TEST(MavenPath, FollowsTheCoordinates) {
    // The parts are group, artifact, version, classifier and extension. An empty classifier is
    // dropped together with its dash, so "g:a:v:" gives a-v.jar, while two parts carry no version
    // and yield no path.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
        {"net.minecraftforge:forge:1.20.1-47.2.0:universal",
         "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar"},
        {"g:a:v:c:zip", "g/a/v/a-v-c.zip"},
        {"g:a:v:", "g/a/v/a-v.jar"},
        {"g:a", std::nullopt},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(maven_library_relative_path(name), path) << name;
}

std::vector<std::string> paths(const std::vector<json>& entries) {
    std::vector<std::string> out;
    // An entry without "path" becomes an empty string here, so it shows up as a mismatch instead
    // of vanishing from the comparison.
    for (const auto& e : entries) out.push_back(e.value("path", ""));
    return out;
}

TEST(VersionFiles, AddClientLoggingAndLibrariesOnce) {
    // The libraries that must leave no entry are the macOS natives, the blank path, the name
    // without a version, the name without a url and the bare string.
    json document = json::parse(R"({
        "id": " 1.20.1 ",
        "downloads": {"client": {"url": "https://h/client.jar", "sha256": " ABCD ", "size": 10}},
        "logging": {"client": {"file": {"id": "client-1.12.xml", "url": "https://h/log.xml", "size": 0}}},
        "libraries": [
            {"downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-macos.jar", "url": "u"}}},
            {"downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", "url": "u2", "size": -5}}},
            {"downloads": {"artifact": {"path": "  ", "url": "u3"}}},
            {"name": "org.ow2.asm:asm:9.6", "url": "https://maven/"},
            {"name": "g:b:1", "url": " https://repo ", "sha256": "FF", "size": 3},
            {"name": "g:b", "url": "https://repo"},
            {"name": "g:c:1"},
            "junk"
        ]})");
    // Holds the client jar's path with another url: the entry already in the list has to win over
    // the one from the document.
    std::vector<json> entries = {json::parse(R"({"path": "versions/1.20.1/client.jar", "url": "mine"})")};
    append_version_metadata_files(entries, document, Platform::windows_x64());
    EXPECT_EQ(paths(entries), (std::vector<std::string>{
                                  "versions/1.20.1/client.jar",
                                  "assets/log_configs/client-1.12.xml",
                                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar",
                                  "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar",
                                  "libraries/g/b/1/b-1.jar",
                              }));
    EXPECT_EQ(entries[0]["url"], "mine");
    // Size 0 in the logging file and -5 in the library both leave the key out.
    EXPECT_FALSE(entries[1].contains("size"));
    EXPECT_FALSE(entries[2].contains("size"));
    // The repository url ends in a slash here and lacks one in the next case; both join with
    // exactly one.
    EXPECT_EQ(entries[3]["url"], "https://maven/org/ow2/asm/asm/9.6/asm-9.6.jar");
    EXPECT_EQ(entries[4]["url"], "https://repo/g/b/1/b-1.jar");
    EXPECT_EQ(entries[4]["sha256"], "ff");
    EXPECT_EQ(entries[4]["size"], 3);

    // A differently written manifest path is another text: added again.
    std::vector<json> other = {json::parse(R"({"path": "/versions/1.20.1/client.jar", "url": "mine"})")};
    append_version_metadata_files(other, document, Platform::windows_x64());
    // The client entry is appended first, and only in this list does it come from the document, so
    // its trimmed, lower-cased hash can be checked here.
    EXPECT_EQ(other[1]["path"], "versions/1.20.1/client.jar");
    EXPECT_EQ(other[1]["sha256"], "abcd");
    EXPECT_EQ(other[1]["size"], 10);
}

TEST(VersionFiles, WithoutIdStillAddsLibrariesAndRejectsNonObjects) {
    std::vector<json> entries;
    // The client path contains the version id, so without an id the client download is skipped
    // although it has a url.
    append_version_metadata_files(entries,
                                  json::parse(R"({"downloads": {"client": {"url": "c"}},
                                                  "libraries": [{"name": "a:b:1", "url": "https://r"}]})"),
                                  Platform::windows_x64());
    EXPECT_EQ(paths(entries), (std::vector<std::string>{"libraries/a/b/1/b-1.jar"}));
    try {
        append_version_metadata_files(entries, json::array(), Platform::windows_x64());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "version metadata is not an object");
    }
}

TEST(VersionMetadataUrl, PrefersTheLoadersDocument) {
    // The vanilla document stands before the loader's, so getting "u2" proves a preference and not
    // just the first match.
    auto files = std::vector<json>{
        json::parse(R"({"path": "versions/plain.json", "url": "u0"})"),
        json::parse(R"({"path": "/versions/1.20.1/1.20.1.json", "url": " u1 "})"),
        json::parse(R"({"path": "/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "url": "u2"})"),
    };
    models::ServerProfile p{.name = "x"};
    p.loader = " Forge ";
    p.minecraft_version = "1.20.1";
    EXPECT_EQ(version_metadata_url(files, p), "u2");
    p.loader.reset();
    EXPECT_EQ(version_metadata_url(files, p), "u1");
    // The profile still asks for 1.20.1, yet a lone document of another version is taken, and its
    // upper-case folder and extension do not matter.
    EXPECT_EQ(version_metadata_url({json::parse(R"({"path": "/Versions/X/X.JSON", "url": "u"})")}, p), "u");
    // The walk ends at an entry without "path".
    EXPECT_FALSE(version_metadata_url({json::parse(R"({"url": "u"})"), files[1]}, p).has_value());
}

}  // namespace
}  // namespace vellora::services::launcher_manifest
