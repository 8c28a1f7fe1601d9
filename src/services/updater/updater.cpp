/*
 * Finds, downloads, verifies and installs a newer launcher. The check fills in the endpoint
 * address, sends the request and turns the JSON answer into an Update, which the caller hands to
 * the download and then to the installation. The downloaded file travels as a Package that deletes
 * it on destruction, so a failure at a later step leaves no temporary file behind as long as
 * removal works. The signature is checked during installation, not during the download, so a
 * Package fresh from the download is still unverified.
 */
#include "services/updater/updater.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"
#include "core/version.hpp"
#include "platform/mapped_file.hpp"
#include "platform/private_file.hpp"
#include "platform/program_update.hpp"
#include "platform/running_program.hpp"
#include "platform/utf8_path.hpp"
#include "storage/log.hpp"

namespace vellora::services::updater {
namespace fs = std::filesystem;

namespace {

// Applies to the check only; the download request sets no timeout of its own.
constexpr std::chrono::milliseconds kCheckTimeout{30000};

}  // namespace

// An empty path means the file was released or moved to another Package. The error_code overload
// keeps a failed removal from throwing out of the destructor.
Package::~Package() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

UpdaterConfig UpdaterConfig::from_env(const Platform& platform) {
    UpdaterConfig c;
    // The value embedded in the program is passed as the default for the environment variable.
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
    // Equal or older versions end here, before the package entry is examined, so such an answer
    // may lack `platforms` altogether.
    if (compare_versions(offered, current) <= 0) return std::nullopt;

    Update u;
    u.current_version = current;
    u.version = offered;
    if (const json* notes = member(answer, "notes"); notes && notes->is_string()) u.notes = notes->get<std::string>();
    // A `pub_date` that is missing or not a string is ignored, but a string that does not parse
    // rejects the whole answer.
    if (const json* date = member(answer, "pub_date"); date && date->is_string()) {
        u.date_unix = parse_rfc3339(date->get<std::string>());
        if (!u.date_unix) fail("the update answer's `pub_date` is not an RFC 3339 date");
    }
    const json* mandatory = member(answer, "mandatory");
    // Only the JSON value true counts; a string "true" or a number 1 leaves the update optional.
    u.mandatory = mandatory && mandatory->is_boolean() && mandatory->get<bool>();

    u.target = platform.update_target() + "-" + platform.update_arch();
    const json* platforms = member(answer, "platforms");
    // A missing `platforms`, one that is not an object and one without this target all end in the
    // same error below.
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
    // With 50 of 200 bytes the result is 25; with 200 of 200 it is 99, because the cap keeps 100
    // from appearing while the package is still to be verified and installed.
    if (!size || *size == 0) return 0;
    // Computed in 128 bits so that no size, however absurd, overflows.
    auto percent = static_cast<unsigned __int128>(received) * 100 / *size;
    return static_cast<std::uint8_t>(percent > 99 ? 99 : percent);
}

std::string base64_decode(const std::string& raw) {
    std::string text = trim(raw);
    if (text.empty() || text.size() % 4 != 0) fail("invalid base64 text");
    // Every four characters decode to three bytes, so this is the exact size EVP_DecodeBlock
    // fills, padding included.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) fail("invalid base64 text");
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t pad = 0;
    // A 32-byte key is 44 characters ending in one "=": 33 bytes come out and one is dropped. A
    // 64-byte signature is 88 characters ending in two: 66 bytes, less two.
    if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// An unusable public key is a configuration error and throws, while a signature that does not
// match, or cannot be decoded, returns false.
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

    platform::MappedFile message(file);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest is null because Ed25519 hashes the message itself. EVP_DigestVerify returns 1
    // only for a match; a mismatch, a wrong signature length and an internal error all give false.
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            message.data(), message.size()) == 1;
}

Updater::Updater(const http::Client& client, UpdaterConfig config) : client_(client), config_(std::move(config)) {}

fs::path Updater::install_target() const {
    if (!config_.install_target.empty()) return config_.install_target;
    // An APPIMAGE variable that is set but empty counts as unset.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return appimage;
    auto program = platform::running_program();
    if (!program) fail("cannot find the running launcher");
    return *program;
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
    // Tested before success() and the parser, since a 204 answer has no body to parse.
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
    // The name is built from the install target, so the file lands beside it and on Linux can be
    // renamed into place.
    auto [prefix, ending] = platform::update_package_name(install_target(), update.url);
    std::error_code ec;
    // Named, not bound: the sink below captures the file.
    platform::UniqueFile created = platform::create_unique_private_file(prefix, ending, ec);
    std::FILE* file = created.file;
    if (!file) {
        throw Error(fmt::format("cannot write the launcher update into {}", platform::path_text(prefix.parent_path())))
            .caused_by(ec);
    }
    // Takes ownership at once, so every throw from here on removes the file. It is declared before
    // closer because locals are destroyed in reverse order: the file is closed first and then
    // removed, which matters on Windows, where an open file often cannot be deleted.
    Package package(created.path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);

    std::optional<std::uint64_t> total;
    http::Sink sink;
    sink.start = [&](const http::Response& head) {
        // Returning false declines the body of an error answer, so it is not stored as a package;
        // the status check after the transfer reports the failure.
        if (!head.success()) return false;
        // A declared length of zero is treated as unknown, so on_chunk does not receive a total of
        // 0.
        if (head.content_length && *head.content_length > 0) total = head.content_length;
        return true;
    };
    sink.data = [&](const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file) != size) {
            throw Error("failed to write the launcher update").caused_by(std::error_code(errno, std::generic_category()));
        }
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
    if (std::string reason = platform::flush_to_disk(file); !reason.empty()) {
        throw Error("failed to write the launcher update").caused_by(reason);
    }
    // release() comes first so that closer does not close the file a second time. Closing by hand
    // also exposes a late write error, which the deleter would discard.
    if (std::fclose(closer.release()) != 0) {
        throw Error("failed to write the launcher update").caused_by(std::error_code(errno, std::generic_category()));
    }
    return package;
}

// The Package is taken by value, so the caller gives it up: whether verification or installation
// fails, its destructor removes the file.
void Updater::install(Package package, const Update& update) const {
    if (!verify_signature(package.path(), update.signature, config_.public_key)) {
        fail("the launcher update signature is invalid");
    }
    log_debugf("[launcher.updater] signature of version {} verified", update.version);
    fs::path target = install_target();
    try {
        // Ownership is released only after this returns. Releasing earlier would leave the
        // temporary file behind when the installation throws.
        platform::install_program_update(package.path(), target);
    } catch (const std::exception& e) {
        throw Error(fmt::format("failed to install the launcher update into {}", platform::path_text(target)), e);
    }
    package.release();
    log_debugf("[launcher.updater] installed version {} into {}", update.version, platform::path_text(target));
}

}  // namespace vellora::services::updater
