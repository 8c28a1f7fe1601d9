// Unpacking straight from archive files: what the runtime provisioning and
// the native jars rely on, with entries no honest archive holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "archive_builder.hpp"
#include "core/error.hpp"
#include "services/launcher_runtime/archive.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;
using namespace vellora;
using namespace vellora::services::launcher_runtime;
using vellora::testing::ArchiveEntry;
using vellora::testing::ArchiveFormat;
using vellora::testing::build_archive;
using vellora::testing::TempDir;

namespace {

fs::path write_archive(const TempDir& dir, const std::string& name, ArchiveFormat format,
                       const std::vector<ArchiveEntry>& entries) {
    return dir.write(name, build_archive(format, entries));
}

// Every link left in `folder` resolves to a place inside it.
void expect_links_inside(const fs::path& folder) {
    const fs::path root = fs::weakly_canonical(folder);
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_symlink()) continue;
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(item.path(), ec);
        if (ec) continue;
        auto relative = resolved.lexically_relative(root);
        EXPECT_TRUE(!relative.empty() && *relative.begin() != "..") << item.path() << " -> " << resolved;
    }
}

}  // namespace

// Each link alone stays inside when read word by word, but "x" -> "." makes
// "x/x/x/../../.." climb three folders: links are judged where they lie.
TEST(ArchiveLinks, LinksThatLeaveThroughOtherLinksAreRefused) {
    using Kind = ArchiveEntry::Kind;
    struct Case {
        const char* what;
        std::vector<ArchiveEntry> entries;
    };
    const std::vector<Case> cases = {
        {"through a link unpacked before",
         {{"jdk/bin/java", "#!/bin/sh\n", Kind::File, 0755},
          {"jdk/x", ".", Kind::Symlink},
          {"jdk/up", "x/x/x/../../..", Kind::Symlink}}},
        {"through a link unpacked after",
         {{"jdk/up", "x/x/x/../../..", Kind::Symlink},
          {"jdk/x", ".", Kind::Symlink},
          {"jdk/bin/java", "#!/bin/sh\n", Kind::File, 0755}}},
        {"deeper in the tree",
         {{"jdk/lib/server/libjvm.so", "so", Kind::File},
          {"jdk/lib/server/s", ".", Kind::Symlink},
          {"jdk/lib/server/q", "s/s/s/../../../../..", Kind::Symlink}}},
    };
    for (const auto& c : cases) {
        for (auto format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
            SCOPED_TRACE(std::string(c.what) + (format == ArchiveFormat::Zip ? " (zip)" : " (tar.gz)"));
            TempDir dir;
            const fs::path destination = dir / "runtime";
            fs::path archive = write_archive(dir, "runtime.bin", format, c.entries);
            try {
                if (format == ArchiveFormat::Zip) {
                    extract_zip_strip_root(archive, destination);
                } else {
                    extract_tar_gz_strip_root(archive, destination);
                }
                // Where links are left out, nothing can lead out through them.
                if (kUnpackMakesLinks) ADD_FAILURE() << "an escaping link was accepted";
            } catch (const Error& e) {
                EXPECT_TRUE(kUnpackMakesLinks) << e.chain_text();
                EXPECT_TRUE(e.message().starts_with("refusing archive entry")) << e.chain_text();
            }
            if (fs::exists(destination)) expect_links_inside(destination);

            // A native jar skips what it refuses and keeps the rest.
            const fs::path natives = dir / "natives";
            fs::path jar = write_archive(dir, "natives.jar", ArchiveFormat::Zip, c.entries);
            extract_native_archive(jar, natives);
            expect_links_inside(natives);
        }
    }
}

// An unpack that fails at a later entry still takes out the links that
// lead outside: the check over the finished folder never runs then.
TEST(ArchiveLinks, AFailedUnpackLeavesNoLinkLeadingOut) {
    using Kind = ArchiveEntry::Kind;
    const std::vector<ArchiveEntry> entries = {
        {"jdk/x", ".", Kind::Symlink},
        {"jdk/up", "x/x/x/../../..", Kind::Symlink},
        {"jdk/bin", "a file where a folder must be", Kind::File},
        {"jdk/bin/java", "#!/bin/sh\n", Kind::File, 0755},
    };
    for (auto format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
        SCOPED_TRACE(format == ArchiveFormat::Zip ? "zip" : "tar.gz");
        TempDir dir;
        fs::path archive = write_archive(dir, "runtime.bin", format, entries);
        const std::vector<std::pair<fs::path, std::function<void(const fs::path&)>>> ways = {
            {dir / "runtime",
             [&](const fs::path& to) {
                 format == ArchiveFormat::Zip ? extract_zip_strip_root(archive, to) : extract_tar_gz_strip_root(archive, to);
             }},
            {dir / "natives", [&](const fs::path& to) { extract_native_archive(archive, to); }},
        };
        for (const auto& [destination, unpack] : ways) {
            if (format == ArchiveFormat::TarGz && destination.filename() == "natives") continue;  // jars are zips
            EXPECT_THROW(unpack(destination), Error) << destination;
            ASSERT_TRUE(fs::exists(destination));
            expect_links_inside(destination);
        }
    }
}
