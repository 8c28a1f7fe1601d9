#pragma once
// Test sandboxes: a temporary folder that removes itself, and guards that set
// environment variables for one test and restore them afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellora::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file below the folder (parents created) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt unsets) one variable until destroyed.
class EnvGuard {
public:
    EnvGuard(std::string name, std::optional<std::string> value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A home folder for one test: HOME points at a fresh temporary folder, so the
// application directory is <tmp>/.vellora_launcher.
class HomeSandbox {
public:
    HomeSandbox();
    const std::filesystem::path& home() const { return dir_.path(); }
    std::filesystem::path app_dir() const { return dir_.path() / ".vellora_launcher"; }

private:
    TempDir dir_;
    EnvGuard home_;
};

std::string read_file(const std::filesystem::path& path);

// A path as the launcher hands it to other programs: with the platform's
// separators ("a/b" is "a\\b" on Windows).
std::string native_text(std::filesystem::path path);

}  // namespace vellora::testing
