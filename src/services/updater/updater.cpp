#include "services/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "core/version.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"
#include "services/updater/mapped_file.hpp"
#include "storage/log.hpp"

namespace vellora::services::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kCheckTimeout{30000};

Error os_error(std::string message, int err) {
    return Error(std::move(message)).caused_by(std::error_code(err, std::generic_category()));
}

// A file descriptor closed on scope exit.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A new file for the package, failing on an existing name. Binary mode on
// Windows, or the runtime would turn each "\n" of the installer into "\r\n".
int open_new_file(const fs::path& path) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
#endif
}

int sync_file(int fd) {
#ifdef _WIN32
    return ::_commit(fd);
#else
    return ::fsync(fd);
#endif
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw os_error("failed to write the launcher update", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

fs::path unique_temp_in(const fs::path& folder, const std::string& name) {
    static std::atomic<unsigned> counter{0};
    return folder / fmt::format(".{}.update-{}-{}.part", name, ::getpid(), counter.fetch_add(1));
}

#ifdef _WIN32
// ".msi" when the address names a Windows Installer package, else ".exe".
std::string installer_extension(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    return to_lower_ascii(path).ends_with(".msi") ? ".msi" : ".exe";
}

// Installers run in passive mode: progress is shown, no question is asked.
std::vector<std::string> installer_command(const fs::path& package) {
    // UTF-8: a child's program and arguments are widened from UTF-8 on Windows.
    auto text = platform::path_text(package);
    if (to_lower_ascii(platform::path_text(package.extension())) == ".msi") {
        return {"msiexec", "/i", text, "/passive", "/norestart"};
    }
    return {text, "/P"};
}
#endif

}  // namespace

Package::~Package() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

UpdaterConfig UpdaterConfig::from_env(const Platform& platform) {
    UpdaterConfig c;
    c.endpoint = config::env_string("LAUNCHER_UPDATE_URL", config::embedded_env("LAUNCHER_UPDATE_URL").value_or(""));
    c.public_key =
        config::env_string("LAUNCHER_UPDATE_PUBKEY", config::embedded_env("LAUNCHER_UPDATE_PUBKEY").value_or(""));
    c.current_version = kVersion;
    c.platform = platform;
    return c;
}

std::string endpoint_url(const std::string& endpoint, const Platform& platform, const std::string& version) {
    std::string url = replace_all(endpoint, "{{target}}", platform.update_target());
    url = replace_all(url, "{{arch}}", platform.update_arch());
    return replace_all(url, "{{current_version}}", version);
}

std::optional<Update> parse_update(const json& answer, const Platform& platform, const std::string& current) {
    if (!answer.is_object()) fail("the update answer is not a JSON object");
    const json* version = member(answer, "version");
    if (!version || !version->is_string()) fail("the update answer has no `version`");
    std::string offered = trim(version->get<std::string>());
    if (compare_versions(offered, current) <= 0) return std::nullopt;

    Update u;
    u.current_version = current;
    u.version = offered;
    if (const json* notes = member(answer, "notes"); notes && notes->is_string()) u.notes = notes->get<std::string>();
    if (const json* date = member(answer, "pub_date"); date && date->is_string()) {
        u.date_unix = parse_rfc3339(date->get<std::string>());
        if (!u.date_unix) fail("the update answer's `pub_date` is not an RFC 3339 date");
    }
    const json* mandatory = member(answer, "mandatory");
    u.mandatory = mandatory && mandatory->is_boolean() && mandatory->get<bool>();

    u.target = platform.update_target() + "-" + platform.update_arch();
    const json* platforms = member(answer, "platforms");
    const json* entry = platforms && platforms->is_object() ? member(*platforms, u.target.c_str()) : nullptr;
    if (!entry || !entry->is_object()) fail("the update has no package for {}", u.target);
    const json* url = member(*entry, "url");
    const json* signature = member(*entry, "signature");
    if (!url || !url->is_string() || trim(url->get<std::string>()).empty()) {
        fail("the update package for {} has no `url`", u.target);
    }
    if (!signature || !signature->is_string() || trim(signature->get<std::string>()).empty()) {
        fail("the update package for {} has no `signature`", u.target);
    }
    u.url = trim(url->get<std::string>());
    u.signature = trim(signature->get<std::string>());
    return u;
}

std::uint8_t download_percent(std::uint64_t received, std::optional<std::uint64_t> size) {
    if (!size || *size == 0) return 0;
    // Computed in 128 bits so that no size, however absurd, overflows.
    auto percent = static_cast<unsigned __int128>(received) * 100 / *size;
    return static_cast<std::uint8_t>(percent > 99 ? 99 : percent);
}

std::string base64_decode(const std::string& raw) {
    std::string text = trim(raw);
    if (text.empty() || text.size() % 4 != 0) fail("invalid base64 text");
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) fail("invalid base64 text");
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t pad = 0;
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

bool verify_signature(const fs::path& file, const std::string& signature_b64, const std::string& public_key_b64) {
    std::string key;
    try {
        key = base64_decode(public_key_b64);
    } catch (const Error& e) {
        throw Error("the update public key is invalid", e);
    }
    if (key.size() != 32) fail("the update public key is invalid: expected 32 bytes, got {}", key.size());
    std::string signature;
    try {
        signature = base64_decode(signature_b64);
    } catch (const Error&) {
        return false;  // a malformed signature is simply not a valid one
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    key.size()),
        EVP_PKEY_free);
    if (!pkey) fail("the update public key is invalid");

    MappedFile message(file);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            message.data(), message.size()) == 1;
}

Updater::Updater(const http::Client& client, UpdaterConfig config) : client_(client), config_(std::move(config)) {}

fs::path Updater::install_target() const {
    if (!config_.install_target.empty()) return config_.install_target;
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return appimage;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw Error("cannot find the running launcher").caused_by(ec);
    return exe;
}

std::optional<Update> Updater::check() const {
    std::string url = endpoint_url(config_.endpoint, config_.platform, config_.current_version);
    log_debugf("[launcher.updater] checking for an update at {}", url);
    http::Response response;
    try {
        response = client_.send(http::Request::get(url).accept_json().with_timeout(kCheckTimeout));
    } catch (const std::exception& e) {
        throw Error("could not reach the update server", e);
    }
    if (response.status == 204) return std::nullopt;
    if (!response.success()) fail(ErrorKind::http_status, "the update server answered {}", response.status_text());
    json answer;
    try {
        answer = parse_json(response.body);
    } catch (const std::exception& e) {
        throw Error("the update server sent an invalid answer", e);
    }
    try {
        return parse_update(answer, config_.platform, config_.current_version);
    } catch (const std::exception& e) {
        throw Error("the update server sent an invalid answer", e);
    }
}

Package Updater::download(const Update& update, const ChunkCallback& on_chunk) const {
#ifdef _WIN32
    fs::path folder = fs::temp_directory_path();
    std::string name = "vellora-launcher-setup";
#else
    fs::path target = install_target();
    fs::path folder = target.parent_path();
    std::string name = target.filename().string();
#endif
    // The temporary file lives in the target's folder so that the final
    // rename never crosses file systems.
#ifdef _WIN32
    // The installer's kind (msiexec or a program) goes by its extension.
    fs::path file = unique_temp_in(folder, name);
    file += installer_extension(update.url);
    Package package(file);
#else
    Package package(unique_temp_in(folder, name));
#endif
    Fd fd{open_new_file(package.path())};
    if (fd.fd < 0) {
        int err = errno;
        package.release();  // nothing was created
        throw os_error(fmt::format("cannot write the launcher update into {}", platform::path_text(folder)), err);
    }

    std::optional<std::uint64_t> total;
    http::Sink sink;
    sink.start = [&](const http::Response& head) {
        if (!head.success()) return false;
        if (head.content_length && *head.content_length > 0) total = head.content_length;
        return true;
    };
    sink.data = [&](const char* data, std::size_t size) {
        write_all(fd.fd, data, size);
        if (on_chunk) on_chunk(size, total);
    };
    // Stops at the declared length, or at the client's download limit.
    http::Request request = http::Request::get(update.url).bounded_by(http::BodyBound::declared);
    http::Response response;
    try {
        response = client_.stream(request, sink);
    } catch (const std::exception& e) {
        throw Error("failed to download the launcher update", e);
    }
    if (!response.success()) fail(ErrorKind::http_status, "failed to download the launcher update: {}", response.status_text());
    if (sync_file(fd.fd) != 0) throw os_error("failed to write the launcher update", errno);
    return package;
}

void Updater::install(Package package, const Update& update) const {
    if (!verify_signature(package.path(), update.signature, config_.public_key)) {
        fail("the launcher update signature is invalid");
    }
    log_debugf("[launcher.updater] signature of version {} verified", update.version);
#ifdef _WIN32
    platform::SpawnOptions options;
    auto command = installer_command(package.path());
    options.program = command.front();
    options.args.assign(command.begin() + 1, command.end());
    try {
        platform::ChildProcess::spawn(options);
    } catch (const std::exception& e) {
        throw Error("failed to start the launcher installer", e);
    }
    package.release();  // the installer owns the file now
#else
    fs::path target = install_target();
    // Keep the permissions of the program being replaced.
    mode_t mode = 0755;
    if (struct stat st {}; ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (::chmod(package.path().c_str(), mode) != 0) throw os_error("failed to install the launcher update", errno);
    if (::rename(package.path().c_str(), target.c_str()) != 0) {
        throw os_error(fmt::format("failed to install the launcher update into {}", platform::path_text(target)),
                       errno);
    }
    package.release();
    log_debugf("[launcher.updater] installed version {} into {}", update.version, platform::path_text(target));
#endif
}

}  // namespace vellora::services::updater
