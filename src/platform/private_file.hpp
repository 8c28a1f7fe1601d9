#pragma once
// Temporary files that only their writer touches until they are verified:
// created under a fresh name (never an existing file, never through a link),
// readable and writable by the owner only, not inherited by child processes.
// And the identity of a file, to check that a name holds the very file that
// was written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vellora::platform {

// Eight random hex digits, for names no other job or process picks.
std::string random_name_tag();

// Creates `path` for binary writing only when nothing has that name yet, a
// link included (O_EXCL and O_NOFOLLOW / CREATE_NEW). nullptr with `ec` set on failure
// (std::errc::file_exists when the name is taken).
std::FILE* create_private_file(const std::filesystem::path& path, std::error_code& ec);

struct UniqueFile {
    std::FILE* file = nullptr;
    std::filesystem::path path;
};
// Creates "<prefix>.<random_name_tag()><ending>" with create_private_file,
// drawing new digits while a name is taken. Throws Error ("failed to write
// {}") with the system's reason.
UniqueFile create_unique_private_file(const std::filesystem::path& prefix, std::string_view ending);
// The same; a null file with `ec` set instead of the Error.
UniqueFile create_unique_private_file(const std::filesystem::path& prefix, std::string_view ending,
                                      std::error_code& ec);

// Gives a file made by create_private_file its `mode` (POSIX; on Windows it
// keeps its folder's access list) before the first byte, writes all of
// `bytes`, flushes them to the disk and closes the file, whatever fails.
// "" when every step succeeded, else the system's reason for the first that
// did not.
std::string fill_private_file(std::FILE* file, std::string_view bytes, unsigned mode = 0600);

// Writes what `file` buffers and waits until the disk holds it. "" on
// success, else the system's reason.
std::string flush_to_disk(std::FILE* file);

// Which file a handle or a name refers to (volume and file number) and its
// size. Two equal identities are one file with the same length.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Of an open file (flush it first for the size to count what was written).
std::optional<FileIdentity> file_identity(std::FILE* file);
// Of a name, links not followed.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace vellora::platform
