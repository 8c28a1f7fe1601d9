// Classpath collection and the natives folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "archive_builder.hpp"
#include "core/error.hpp"
#include "platform/utf8_path.hpp"
#include "services/launcher_runtime/classpath.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;
using vellora::testing::ArchiveEntry;
using vellora::testing::ArchiveFormat;
using vellora::testing::build_archive;
using vellora::testing::native_text;
using vellora::testing::TempDir;

namespace {

// None of the tests calling this writes the version JSON that the path names: the merged object is
// handed over ready, and the path only tells where the version lives.
std::vector<std::string> classpath(const TempDir& data, const json& merged, const std::string& id = "1.20.1") {
    return collect_classpath_entries(data.path(), data / ("versions/" + id + "/" + id + ".json"), merged,
                                     Platform::windows_x64());
}

}  // namespace

TEST(Classpath, LibrariesInOrderOnceEachThenClientJars) {
    TempDir data;
    // The macOS jar is put on disk so that only its rule can keep it out, while
    // missing/missing.jar is left out of this list on purpose: a library without a file must not
    // reach the classpath.
    for (const char* jar : {"a/a.jar", "b/b-1.jar", "g/x/1/x-1.jar", "mac/mac.jar"}) data.write(std::string("libraries/") + jar, "j");
    data.write("versions/1.20.1/client.jar", "j");
    data.write("versions/1.20.1/1.20.1.jar", "j");
    data.write("versions/vanilla/vanilla.jar", "j");
    // The third library has an artifact without a path, so its jar is found through the name; the
    // fourth names the same jar again and adds nothing. The repeated a/a.jar keeps its first
    // place.
    const json merged = json::parse(R"({
        "id": "1.20.1", "jar": "vanilla",
        "libraries": [
          {"downloads": {"artifact": {"path": "a/a.jar"}}},
          "not an object",
          {"downloads": {"artifact": {"url": "no path"}}, "name": "g:x:1"},
          {"name": "g:x:1"},
          {"downloads": {"artifact": {"path": "b/b-1.jar"}}},
          {"downloads": {"artifact": {"path": "a/a.jar"}}},
          {"downloads": {"artifact": {"path": "missing/missing.jar"}}},
          {"downloads": {"artifact": {"path": "mac/mac.jar"}}, "rules": [{"action": "allow", "os": {"name": "osx"}}]}
        ]})");
    // After the libraries come client.jar, then the version's own jar, then the one named by
    // "jar".
    const std::vector<std::string> expected{
        native_text(data / "libraries/a/a.jar"),         native_text(data / "libraries/g/x/1/x-1.jar"),
        native_text(data / "libraries/b/b-1.jar"),       native_text(data / "versions/1.20.1/client.jar"),
        native_text(data / "versions/1.20.1/1.20.1.jar"), native_text(data / "versions/vanilla/vanilla.jar"),
    };
    EXPECT_EQ(classpath(data, merged), expected);
}

TEST(Classpath, FallsBackToEveryNonNativeJar) {
    TempDir data;
    data.write("libraries/one/one.jar", "j");
    data.write("libraries/deep/er/two.jar", "j");
    data.write("libraries/lwjgl-3.3.1-natives-windows.jar", "j");
    data.write("libraries/lwjgl-3.3.1-natives-windows.JAR", "j");
    data.write("libraries/readme.txt", "t");
    // The only listed library has no file, so the list yields nothing and the libraries folder is
    // searched instead, subfolders included.
    auto entries = classpath(data, json::parse(R"({"libraries":[{"name":"absent:absent:1"}]})"));
    // A directory walk has no fixed order, so the result is sorted before comparing.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{native_text(data / "libraries/deep/er/two.jar"),
                                                 native_text(data / "libraries/one/one.jar")}));
    // With neither a libraries folder nor a client jar the result is an empty list, not an
    // exception.
    TempDir empty;
    EXPECT_TRUE(classpath(empty, json::object()).empty());
}

// A player's folder is often named in Cyrillic: the classpath is UTF-8 text
// (on Windows the narrow encoding of a path is the ANSI code page).
TEST(Classpath, FolderNamesOutsideAsciiStayUtf8) {
    TempDir base;
    const fs::path data = base.path() / platform::utf8_path("Иван Петров");
    for (const char* file : {"libraries/a/a.jar", "versions/1.20.1/client.jar"}) {
        // An ofstream does not create folders, so the parent has to exist before the file is
        // opened.
        fs::create_directories((data / file).parent_path());
        std::ofstream(data / file) << "j";
    }
    const auto entries = collect_classpath_entries(
        data, data / "versions/1.20.1/1.20.1.json",
        json::parse(R"({"libraries": [{"downloads": {"artifact": {"path": "a/a.jar"}}}]})"), Platform::windows_x64());
    // The separator is a wide character on Windows, hence the cast to a one-character narrow
    // string. Only the end of each entry is compared, because the temporary folder in front
    // differs from run to run.
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    // Stops the test on a wrong count, before the entries are indexed.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].ends_with(sep + "Иван Петров" + sep + "libraries" + sep + "a" + sep + "a.jar")) << entries[0];
    EXPECT_TRUE(entries[1].ends_with(sep + "Иван Петров" + sep + "versions" + sep + "1.20.1" + sep + "client.jar"))
        << entries[1];
}

TEST(Natives, RebuiltFromNativeJarsWithoutMetaInf) {
    TempDir data;
    using Kind = ArchiveEntry::Kind;
    // Of these four only the two dll files below the root may come out: META-INF is skipped, the
    // climbing name is refused, and the windows/x64 folders are kept.
    data.write("libraries/org/lwjgl/lwjgl-3.3.1-natives-windows.jar",
               build_archive(ArchiveFormat::Zip, {{"META-INF/MANIFEST.MF", "m", Kind::File},
                                                  {"lwjgl.dll", "dll-1", Kind::File},
                                                  {"windows/x64/foo.dll", "foo", Kind::File},
                                                  {"../escape.dll", "bad", Kind::File}}));
    data.write("libraries/org/lwjgl/lwjgl-3.3.1-natives-linux.JAR",
               build_archive(ArchiveFormat::Zip, {{"ignored.so", "x", Kind::File}}));
    // The name lacks the natives mark, so this jar is not unpacked although it holds a dll.
    data.write("libraries/plain.jar", build_archive(ArchiveFormat::Zip, {{"plain.dll", "x", Kind::File}}));

    // The second round starts with the first round's files and a stale one in place, so the
    // emptiness check proves that the folder is really cleared.
    for (int launch = 0; launch < 2; ++launch) {
        if (launch == 1) data.write("natives/stale.dll", "old");
        const fs::path natives = recreate_natives_directory(data.path());
        EXPECT_TRUE(fs::is_empty(natives));
        extract_native_archives(data.path(), natives);
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(natives)) {
            // The generic form uses forward slashes on every system, so one expected list serves
            // all.
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), natives).generic_string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"lwjgl.dll", "windows/x64/foo.dll"}));
        EXPECT_EQ(vellora::testing::read_file(natives / "lwjgl.dll"), "dll-1");
    }
    // From the natives folder "../escape.dll" would land right here, in the data folder.
    EXPECT_FALSE(fs::exists(data / "escape.dll"));
}

// A single entry that is refused gets skipped, but a native jar that cannot be read at all raises
// an Error, so the game is not started with natives missing.
TEST(Natives, BrokenJarStopsTheLaunch) {
    TempDir data;
    data.write("libraries/x-natives-windows.jar", "not a zip at all");
    const fs::path natives = recreate_natives_directory(data.path());
    EXPECT_THROW(extract_native_archives(data.path(), natives), Error);
}
