#pragma once
// The launcher's own updater: asks the update endpoint whether a newer
// version exists, streams the package into a temporary file next to the
// program it will replace, checks its Ed25519 signature against the
// configured public key and only then puts it in place (on Linux a rename
// over the AppImage or executable; on Windows the installer in passive mode).
//
// Answer of the endpoint: 204 when there is no update, else 200 with
//   {"version","notes","pub_date","mandatory",
//    "platforms":{"linux-x86_64":{"url","signature"}, ...}}
// (docs/updates.md describes it for operators).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/platform.hpp"
#include "services/http/client.hpp"

namespace vellora::services::updater {

struct UpdaterConfig {
    std::string endpoint;       // with {{target}}, {{arch}}, {{current_version}}
    std::string public_key;     // base64 of the 32 raw Ed25519 bytes
    std::string current_version;
    Platform platform = Platform::host();
    // The file a Linux package replaces; empty: $APPIMAGE, else the running
    // executable.
    std::filesystem::path install_target;

    // LAUNCHER_UPDATE_URL and LAUNCHER_UPDATE_PUBKEY, the running version.
    static UpdaterConfig from_env(const Platform& platform);
};

struct Update {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::int64_t> date_unix;
    std::string target;  // platform key of the package, "linux-x86_64"
    std::string url;
    std::string signature;  // base64
    bool mandatory = false;
};

// A downloaded package in its temporary file; removed unless installed.
class Package {
public:
    explicit Package(std::filesystem::path path) : path_(std::move(path)) {}
    ~Package();
    Package(Package&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    Package& operator=(Package&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file now belongs to someone else (renamed into place).
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// Called for each received chunk with its size and the size the response
// announced (nullopt when unknown or zero).
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

class Updater {
public:
    Updater(const http::Client& client, UpdaterConfig config);

    // nullopt when the endpoint offers nothing newer than the running version.
    std::optional<Update> check() const;

    // Streams the package into a temporary file next to where it will go.
    Package download(const Update& update, const ChunkCallback& on_chunk) const;

    // Verifies the signature of the package's bytes, then puts it in place.
    // A bad signature throws and leaves everything as it was.
    void install(Package package, const Update& update) const;

    // Where a Linux package goes.
    std::filesystem::path install_target() const;

private:
    const http::Client& client_;
    UpdaterConfig config_;
};

// ---- pieces kept pure for testing -------------------------------------------

// The endpoint address with its placeholders filled.
std::string endpoint_url(const std::string& endpoint, const Platform& platform, const std::string& version);

// Semantic-versioning precedence: negative, zero or positive. A leading "v"
// is accepted. Throws Error when either text is not a version.
int compare_versions(const std::string& a, const std::string& b);

// RFC 3339 date-time ("2026-01-02T03:04:05Z", offsets and fractions allowed)
// to Unix seconds; nullopt when it is not one.
std::optional<std::int64_t> parse_rfc3339(const std::string& text);

// The update described by an endpoint answer, or nullopt when its version is
// not newer than `current`. Throws Error naming what is wrong with it.
std::optional<Update> parse_update(const json& answer, const Platform& platform, const std::string& current);

// Percent of a download: total * 100 / size capped at 99; 0 without a size.
std::uint8_t download_percent(std::uint64_t received, std::optional<std::uint64_t> size);

std::string base64_decode(const std::string& text);  // throws Error on bad input

// True when `signature_b64` is the Ed25519 signature of the file's bytes.
// Throws Error when the public key or the file is unusable.
bool verify_signature(const std::filesystem::path& file, const std::string& signature_b64,
                      const std::string& public_key_b64);

}  // namespace vellora::services::updater
