#pragma once
// The data key in a file readable by its owner only (the application
// directory's "data.key"), for sessions without a desktop keyring.
#include <filesystem>
#include <optional>
#include <string>

namespace vellora::services::secrets {

class KeyFile {
public:
    explicit KeyFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The key; nullopt when there is no file. A damaged or unreadable file
    // is an Error and is left as it is: replacing it would orphan every
    // value sealed under it.
    std::optional<std::string> read() const;
    // The key, made first when there is no file (sealing only).
    std::string read_or_create() const;

    const std::filesystem::path& path() const { return path_; }

private:
    void create() const;

    std::filesystem::path path_;
};

}  // namespace vellora::services::secrets
