#include "platform/program_update.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "platform/app_files.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

UpdatePackageName update_package_name(const fs::path& target, std::string_view) {
    return {.prefix = target.parent_path() / ("." + target.filename().string() + ".update"), .ending = ".part"};
}

void install_program_update(const fs::path& package, const fs::path& target) {
    // The new program keeps the permissions of the one it replaces.
    unsigned mode = mode_for_replacement(target, 0755, true);
    if (::chmod(package.c_str(), static_cast<mode_t>(mode)) != 0) {
        throw Error(fmt::format("failed to make {} executable", path_text(package))).caused_by(std::strerror(errno));
    }
    if (std::string reason = replace_file(package, target); !reason.empty()) {
        throw Error(fmt::format("failed to move the new program into {}", path_text(target))).caused_by(reason);
    }
}

// The renamed file is the next start's; this one runs on from its old inode.
bool update_ends_program() { return false; }

}  // namespace vellora::platform
