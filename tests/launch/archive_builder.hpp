#pragma once
// Builds ZIP and tar.gz archives for tests with libarchive, including the
// hostile entries (climbing names, links pointing outside) no tool would
// write on purpose.
#include <filesystem>
#include <string>
#include <vector>

namespace vellora::testing {

struct ArchiveEntry {
    enum class Kind { File, Dir, Symlink, Hardlink };
    std::string name;
    std::string content;  // file data, or the link target
    Kind kind = Kind::File;
    unsigned mode = 0644;
};

enum class ArchiveFormat { Zip, TarGz };

// Returns the archive's bytes.
std::string build_archive(ArchiveFormat format, const std::vector<ArchiveEntry>& entries);

// A fake Java runtime below one top folder: bin/java (an executable
// script), bin/javaw.exe, bin/java.exe, lib/modules and a relative link.
std::vector<ArchiveEntry> fake_runtime_entries(const std::string& top = "jdk-21.0.10+7");

// The launcher of that runtime that runs on this system (it answers
// -version as Java 21).
#ifdef _WIN32
inline constexpr const char* kFakeRuntimeJava = "bin/java.exe";
#else
inline constexpr const char* kFakeRuntimeJava = "bin/java";
#endif

}  // namespace vellora::testing

namespace vellora::testing {

// ZIP compression methods as stored in the entry headers.
enum class ZipMethod : unsigned { Store = 0, Deflate = 8, Bzip2 = 12, Zstd = 93, Xz = 95 };

struct ZipMethodEntry {
    std::string name;
    std::string content;
    ZipMethod method;
};

// A ZIP written field by field, so that every entry can use its own method
// (libarchive's writer only stores or deflates).
std::string build_zip_with_methods(const std::vector<ZipMethodEntry>& entries);

}  // namespace vellora::testing
