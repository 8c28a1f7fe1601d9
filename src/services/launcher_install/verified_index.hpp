#pragma once
// The verified-file index of an assembly: for every file an install has
// verified (downloaded and checked, or hashed and found right) its SHA-256
// and its stamp at that moment (platform/file_stamp.hpp: size, modification
// and change times in nanoseconds, file number, volume). The next install
// takes a file whose stamp is still the recorded one, and whose manifest
// checksum is the recorded one, without reading a byte of it; any other file
// is hashed as before. A player starts the game far more often than a file
// really changes, and hashing every byte was most of a warm install.
//
// Why an unchanged stamp means unchanged content: every write, truncation,
// rename or chmod moves the change time, which (unlike the modification
// time) ordinary tools cannot set back, so content rewritten with its old
// modification time restored is still caught; a file replaced by another has
// another file number; a link is never stamped (lstat), so a file replaced
// by a link to a right copy is hashed, not trusted.
//
// One clock tick can hold two changes: a file changed in the tick in which
// the index was written could keep the change time recorded for it. Entries
// whose change time is not older than the index file's own change time are
// therefore not trusted (the file is hashed again), as git treats its
// "racily clean" entries.
//
// The file, <root>/game_data/verified/assembly-<name>.index (paths.hpp):
//   vellora-verified-files 1
//   <sha256> <size> <modified ns> <changed ns> <file> <volume> <path below root>
//   ...
// Missing, unreadable, of another format version or with any line that does
// not parse: the whole index is ignored and every file is hashed. It is
// written atomically (storage::write_file_atomically) by the install that
// holds the assembly's lock, so it has one writer at a time.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_stamp.hpp"

namespace vellora::services::launcher_install {

inline constexpr std::string_view kVerifiedIndexHeader = "vellora-verified-files 1";

class VerifiedIndex {
public:
    struct Entry {
        std::string sha256;
        platform::FileStamp stamp;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::unordered_map<std::string, Entry>;  // by path below `base`, "/"-separated

    // Reads `file` and keeps the entries it can trust; anything wrong with the
    // file gives an empty index (logged, never thrown). Also removes the
    // temporary files a killed writer left beside it: call it holding the
    // assembly's lock. `base` is the folder the recorded paths are below.
    static VerifiedIndex load(std::filesystem::path file, std::filesystem::path base);
    // Trusts nothing ("verify": "full"): every file is hashed, and save()
    // replaces whatever the file held.
    static VerifiedIndex fresh(std::filesystem::path file, std::filesystem::path base);

    VerifiedIndex(VerifiedIndex&& other) noexcept;
    VerifiedIndex& operator=(VerifiedIndex&&) = delete;

    // Whether the file at `path`, now stamped `now`, is the one recorded as
    // holding `sha256` and has not changed since. Thread-safe.
    bool unchanged(const std::filesystem::path& path, const std::string& sha256,
                   const platform::FileStamp& now) const;
    // unchanged(), and when it holds, record() of the same entry: what a
    // warm install does for each file, with the path's key computed once.
    bool confirm(const std::filesystem::path& path, const std::string& sha256, const platform::FileStamp& now);
    // Records that `path` held `sha256` when it was stamped `stamp` (taken
    // before the file was hashed, so that a change while it was read shows as
    // a changed stamp next time). Thread-safe.
    void record(const std::filesystem::path& path, const std::string& sha256, const platform::FileStamp& stamp);

    // Writes the index when it differs from what was loaded. After a
    // complete install it holds only the files this install verified (the
    // others have left the manifest); after a failed or cancelled one, also
    // the loaded entries of files it did not get to. A failure is logged, not
    // thrown: the next install then hashes.
    void save(bool complete) const;

    // The entries to write, and their text.
    Entries entries_to_save(bool complete) const;
    static std::string serialize(const Entries& entries);
    // nullopt for any text that is not an index of this format version.
    static std::optional<Entries> parse(std::string_view text);

private:
    VerifiedIndex(std::filesystem::path file, std::filesystem::path base);
    std::string key_of(const std::filesystem::path& path) const;

    std::filesystem::path file_;
    std::filesystem::path base_;
    Entries loaded_;
    mutable std::mutex mutex_;
    Entries verified_;
};

}  // namespace vellora::services::launcher_install
