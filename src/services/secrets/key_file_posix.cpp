#include "services/secrets/key_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/private_file.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

}  // namespace

std::optional<std::string> KeyFile::read() const {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw Error(fmt::format("failed to read secret key {}", platform::path_text(path_)))
            .caused_by(errno_text(errno));
    }
    struct stat st{};
    // Keep the key private even when something widened its mode.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    std::string key(kKeySize + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != kKeySize) throw Error(fmt::format("secret key file {} is damaged", platform::path_text(path_)));
    key.resize(kKeySize);
    return key;
}

std::string KeyFile::read_or_create() const {
    if (auto key = read()) return *key;
    create();
    if (auto key = read()) return *key;
    throw Error(fmt::format("failed to read secret key {}", platform::path_text(path_))).caused_by("file vanished");
}

// Writes a fresh key to a private temporary file and links it into place, so
// two processes starting together agree on one key and an existing key is
// never replaced. The temporary name is fresh and created exclusively: never
// a file or a link that was there before.
void KeyFile::create() const {
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
        throw Error("failed to create secret key").caused_by("no random source");
    }
    auto failure = [&](const std::string& reason) {
        return Error(fmt::format("failed to write secret key {}", platform::path_text(path_))).caused_by(reason);
    };
    std::error_code ec;
    auto [file, temp] = platform::create_unique_private_file(path_, ".tmp", ec);
    if (!file) throw failure(ec.message());
    std::string error = platform::fill_private_file(file, key, 0600);
    if (error.empty() && ::link(temp.c_str(), path_.c_str()) != 0 && errno != EEXIST) error = errno_text(errno);
    ::unlink(temp.c_str());
    if (!error.empty()) throw failure(error);
}

}  // namespace vellora::services::secrets
