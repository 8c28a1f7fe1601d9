#pragma once
// A whole file mapped read-only. Ed25519 signs and verifies a message in one
// pass; mapping lets the page cache hold a package of any size instead of
// our heap. POSIX: mmap (mapped_file_posix.cpp); Windows: a file mapping
// (mapped_file_win.cpp).
#include <cstddef>
#include <filesystem>

namespace vellora::platform {

class MappedFile {
public:
    // Throws Error "failed to read {}" with the system's reason.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char* data_;
    void* mapped_;
    std::size_t size_ = 0;
};

}  // namespace vellora::platform
