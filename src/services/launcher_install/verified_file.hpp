#pragma once
// Stream, verify, then commit: a download is written into a temporary file
// next to its target while it is hashed, and only a file whose SHA-256 is the
// expected one is renamed over the target. A target is therefore either its
// old content or the complete new one, never half-written.
//
// The hash is taken from the stream, not read back from the disk: reading
// every byte again would cost a second pass over each cold install. It is
// still the hash of the file as it lies, because
//  - the temporary file has a name of its own ("<prefix>.<random>.download")
//    and is created exclusively and privately, so no other job, process or
//    leftover shares it, and every write to it is checked;
//  - its writer holds the folder's lock (services/launcher/folder_lock.hpp),
//    so no other install renames or removes anything there meanwhile;
//  - after the rename the target must be the very file that was written
//    (same volume and file number) with as many bytes as were hashed.
//
// The same holds for a transfer that continues a broken one (resume.hpp):
// the hash state of the bytes already written is kept rather than the prefix
// read again, once the flushed file is found to hold exactly those bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/sha256.hpp"
#include "services/http/client.hpp"

namespace vellora::services::launcher_install {

// What a streamed response did to its file: whether the answer's head
// arrived and was successful, and a file error kept apart from transport
// errors.
struct StreamOutcome {
    bool head_seen = false;
    bool head_success = false;
    std::optional<Error> file_error;
};

class VerifiedFileWriter {
public:
    // The temporary file is "<temporary_prefix>.<8 random hex>.download".
    VerifiedFileWriter(std::filesystem::path target, std::filesystem::path temporary_prefix);
    ~VerifiedFileWriter();  // an uncommitted temporary file is removed
    VerifiedFileWriter(const VerifiedFileWriter&) = delete;
    VerifiedFileWriter& operator=(const VerifiedFileWriter&) = delete;

    // Creates the target's folder ("failed to create {}") and a new
    // temporary file ("failed to write {}").
    void open();
    void write(const char* data, std::size_t size);
    void write(std::string_view data) { write(data.data(), data.size()); }
    std::uint64_t size() const { return size_; }

    // After a transfer broke off: flushes what was written and says whether
    // the file holds exactly the bytes hashed so far, so that the next
    // transfer may append to it and the hash go on from there (resume.hpp).
    bool can_continue();
    // Drops what was written: the temporary file is removed and the hash
    // begins again; the next write opens a new temporary file.
    void restart();
    // Empty until open().
    const std::filesystem::path& temporary() const { return temporary_; }

    // A sink for http::Client::stream that opens the file once a successful
    // status arrives (unless it is open already: a continued transfer appends)
    // and writes every chunk, recording what happened.
    http::Sink sink(StreamOutcome& outcome);

    // Closes the file; when `expected` is not empty and differs from the
    // hash, removes it and fails with "sha256 mismatch for {}" (`name`),
    // the two hashes as cause. Then renames it over the target ("failed to
    // finalize {}") and checks that the target is that file. Returns the
    // hash of what was written.
    std::string commit(const std::string& name, const std::string& expected);

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path prefix_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    // The file's stdio buffer (verified_file.cpp says why its own).
    std::unique_ptr<char[]> buffer_;
    std::optional<Sha256> hash_{std::in_place};
    std::uint64_t size_ = 0;
    bool opened_ = false;
    bool committed_ = false;
};

}  // namespace vellora::services::launcher_install
