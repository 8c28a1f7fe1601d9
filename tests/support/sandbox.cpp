/*
 * Gives tests a private folder and temporary environment variables, and undoes both when the
 * objects go out of scope. TempDir creates a uniquely named folder and deletes it with its
 * contents; EnvGuard saves a variable, changes it and puts the old state back. HomeSandbox joins
 * the two by pointing HOME at its own folder. The environment belongs to the whole process, so
 * guards affect every thread in it.
 */
#include "support/sandbox.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/environment.hpp"

#ifdef _WIN32
#include <windows.h>

#include <random>

#include <fmt/format.h>

#include "platform/windows_text.hpp"
#endif

namespace vellora::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made with create_directory, which fails on
    // a name that exists.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        fs::path candidate = fs::temp_directory_path() / fmt::format("vellora-test-{:08x}", random());
        std::error_code ec;
        // A name already taken makes create_directory return false, and the loop tries another.
        if (fs::create_directory(candidate, ec)) path_ = fs::canonical(candidate);
    }
    if (path_.empty()) throw std::runtime_error("no temporary folder");
#else
    std::string pattern = (fs::temp_directory_path() / "vellora-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Canonical, so that paths compare equal even where the system's temporary folder is reached
    // through a symlink.
    path_ = fs::canonical(pattern);
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory() follows links, so symlinks are left out to keep the change from reaching
        // folders outside the sandbox. A folder gets its permissions before the iterator steps
        // into it.
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& content) const {
    // Must be a relative path: joining an absolute one would discard path_.
    fs::path target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << content;
    return target;
}

namespace {

#ifdef _WIN32
// Both copies of the environment: Windows' own (what the core reads, and
// children inherit) and the C runtime's (getenv).
void put_env(const std::string& name, const std::optional<std::string>& value) {
    std::wstring key = platform::widen(name);
    // With no value the text is empty, which makes _wputenv_s remove the variable, while the null
    // pointer removes it from Windows' own copy.
    std::wstring text = value ? platform::widen(*value) : std::wstring();
    ::SetEnvironmentVariableW(key.c_str(), value ? text.c_str() : nullptr);
    ::_wputenv_s(key.c_str(), text.c_str());
}
#else
void put_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}
#endif

}  // namespace

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Must be read before the change. Nested guards on one name have to end in reverse order, so
    // that each restores what it found, including the variable being unset.
    previous_ = platform::get_env(name_);
    put_env(name_, value);
}

EnvGuard::~EnvGuard() { put_env(name_, previous_); }

// home_ reads dir_, so dir_ has to be declared before it in the class.
HomeSandbox::HomeSandbox() : home_("HOME", dir_.path().string()) {}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string native_text(fs::path path) { return path.make_preferred().string(); }

}  // namespace vellora::testing
