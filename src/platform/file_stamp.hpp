#pragma once
// What the file system says about a file without reading a byte of it:
// enough to tell that a name still holds the very file seen before, with no
// change to its content since.
//
// Linux: lstat(2). The change time (ctime) is set by the kernel on every
// write, truncation, rename, permission or time change, and no ordinary tool
// can set it back (utimensat sets the access and modification times only,
// and itself moves ctime forward), so content rewritten with its old
// modification time restored still shows.
//
// Windows: the file's volume serial and file index, its last-write time and
// NTFS's ChangeTime. ChangeTime moves on every write and attribute change as
// ctime does, but a program with write access to the file can set it
// (SetFileInformationByHandle), so there it guards against accidents, not
// against a program that hides its changes on purpose.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vellora::platform {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // last write, nanoseconds since 1970
    std::int64_t changed_ns = 0;   // last change of content or metadata, same clock
    std::uint64_t file = 0;        // inode / file index
    std::uint64_t volume = 0;      // device / volume serial
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file under exactly that name: links are not
// followed, so a link (even to the right file), a folder or anything else is
// nullopt, as is a name whose metadata cannot be read.
std::optional<FileStamp> regular_file_stamp(const std::filesystem::path& path);

}  // namespace vellora::platform
