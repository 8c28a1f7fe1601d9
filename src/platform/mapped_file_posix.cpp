/*
 * Maps a file in the constructor and unmaps it in the destructor, so the pointer from data() is
 * valid only while the object lives. An empty file gets no mapping, and data_ then points at an
 * empty literal, never at null. MAP_FAILED in mapped_ marks that there is nothing to unmap.
 */
#include "platform/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {

MappedFile::MappedFile(const std::filesystem::path& path)
    : data_(reinterpret_cast<const unsigned char*>("")), mapped_(MAP_FAILED) {
    auto failure = [&](int err) {
        return Error(fmt::format("failed to read {}", path_text(path))).caused_by(std::strerror(err));
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the reason is saved first. The descriptor is closed by
        // hand because the destructor does not run when a constructor throws.
        int err = errno;
        ::close(fd);
        throw failure(err);
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap rejects a length of zero, which would turn an empty file into an error.
    if (size_ > 0) {
        mapped_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped_ == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            throw failure(err);
        }
        data_ = static_cast<const unsigned char*>(mapped_);
    }
    ::close(fd);  // the mapping stays valid without the descriptor
}

MappedFile::~MappedFile() {
    if (mapped_ != MAP_FAILED) ::munmap(mapped_, size_);
}

}  // namespace vellora::platform
