#include "services/launcher_manifest/file_hash.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/error.hpp"
#include "core/per_thread.hpp"
#include "core/sha256.hpp"
#include "platform/open_file.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::services::launcher_manifest {

std::pair<std::string, std::uint64_t> sha256_file_hex_and_size(const std::filesystem::path& path) {
    std::FILE* file = platform::open_file(path, "rb");
    if (!file) throw Error(fmt::format("failed to open {}", platform::path_text(path))).caused_by(errno_code());
    struct Closer {
        std::FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};
    // Unbuffered 256 KiB reads: few system calls, no extra copy, and the
    // block stays in the cache while it is hashed.
    std::setvbuf(file, nullptr, _IONBF, 0);
    constexpr std::size_t kBlock = 256 * 1024;
    // One buffer per thread, reused for every file the thread hashes.
    struct Free {
        void operator()(char* block) const { delete[] block; }
    };
    static PerThread<char, Free> blocks;
    char* buffer = blocks.get();
    if (!buffer) {
        buffer = new char[kBlock];
        blocks.set(buffer);
    }
    Sha256 hash;
    std::uint64_t total = 0;
    while (true) {
        std::size_t n = std::fread(buffer, 1, kBlock, file);
        if (n > 0) {
            hash.update(buffer, n);
            total += n;
        }
        if (n < kBlock) {
            if (std::ferror(file)) throw Error(std::strerror(errno));
            break;
        }
    }
    return {hash.hex_digest(), total};
}

}  // namespace vellora::services::launcher_manifest
