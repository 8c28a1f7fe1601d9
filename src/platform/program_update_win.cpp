#include "platform/program_update.hpp"

#include <vector>

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/process.hpp"
#include "platform/utf8_path.hpp"

namespace vellora::platform {
namespace fs = std::filesystem;

UpdatePackageName update_package_name(const fs::path&, std::string_view package_url) {
    std::string address(package_url.substr(0, package_url.find_first_of("?#")));
    return {.prefix = fs::temp_directory_path() / "vellora-launcher-setup",
            .ending = to_lower_ascii(address).ends_with(".msi") ? ".msi" : ".exe"};
}

void install_program_update(const fs::path& package, const fs::path&) {
    // UTF-8: a child's program and arguments are widened from UTF-8.
    std::string text = path_text(package);
    // Nothing of ours goes with it: whoever reads our output is not kept
    // waiting for the installer.
    SpawnOptions options{.discard_output = true};
    if (to_lower_ascii(path_text(package.extension())) == ".msi") {
        options.program = "msiexec";
        options.args = {"/i", text, "/passive", "/norestart"};
    } else {
        options.program = text;
        options.args = {"/P"};
    }
    ChildProcess::spawn(options);
}

bool update_ends_program() { return true; }

}  // namespace vellora::platform
