// The data key in a file of the application directory, readable by its owner
// only. Used when no Secret Service answers (headless sessions, tests).
// Windows seals with DPAPI instead and has no key file.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int code) { return std::strerror(code); }

class KeyFileStore final : public KeyStore {
public:
    explicit KeyFileStore(fs::path path) : path_(std::move(path)) {}

    std::string data_key() override {
        if (auto key = read_key()) return *key;
        create_key();
        if (auto key = read_key()) return *key;
        throw Error(fmt::format("failed to read secret key {}", path_.string())).caused_by("file vanished");
    }

    std::string describe() const override { return "key file " + path_.string(); }

private:
    std::optional<std::string> read_key() const {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT) return std::nullopt;
            throw Error(fmt::format("failed to read secret key {}", path_.string())).caused_by(errno_text(errno));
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
        if (got != kKeySize) {
            // Replacing it would silently orphan every value sealed under it.
            throw Error(fmt::format("secret key file {} is damaged", path_.string()));
        }
        key.resize(kKeySize);
        return key;
    }

    // Writes a fresh key to a private temporary file and links it into place,
    // so two processes starting together agree on one key.
    void create_key() const {
        std::string key(kKeySize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
            throw Error("failed to create secret key").caused_by("no random source");
        }
        fs::path temp = path_;
        temp += fmt::format(".{}.tmp", ::getpid());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw Error(fmt::format("failed to write secret key {}", path_.string())).caused_by(errno_text(errno));
        int error = 0;
        if (::fchmod(fd, 0600) != 0) error = errno;
        if (!error && ::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) error = errno ? errno : EIO;
        if (!error && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
        if (!error && ::link(temp.c_str(), path_.c_str()) != 0 && errno != EEXIST) error = errno;
        ::unlink(temp.c_str());
        if (error) throw Error(fmt::format("failed to write secret key {}", path_.string())).caused_by(errno_text(error));
    }

    fs::path path_;
};

}  // namespace

std::shared_ptr<KeyStore> key_file_store(std::filesystem::path path) {
    return std::make_shared<KeyFileStore>(std::move(path));
}

}  // namespace vellora::services::secrets

#else

#include "core/error.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::secrets {

std::shared_ptr<KeyStore> key_file_store(std::filesystem::path) { throw Error("key files are not used on Windows"); }

}  // namespace vellora::services::secrets
#endif
