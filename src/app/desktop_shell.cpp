#include "app/desktop_shell.hpp"

#include <string_view>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"

namespace vellora::app {

ShellKind shell_choice(int argc, char** argv) {
    std::string name = config::env_string("LAUNCHER_SHELL", "gtk");
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.starts_with("--shell=")) name = std::string(arg.substr(8));
    }
    name = to_lower_ascii(trim(name));
    if (name == "gtk" || name.empty()) return ShellKind::Gtk;
    if (name == "browser") return ShellKind::Browser;
    fail("unknown shell \"{}\" (expected gtk or browser)", name);
}

}  // namespace vellora::app
