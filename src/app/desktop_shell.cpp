#include "app/desktop_shell.hpp"

#include <string_view>

#include "config/env.hpp"
#include "core/error.hpp"
#include "core/strings.hpp"

namespace vellora::app {

namespace {

#ifdef _WIN32
constexpr const char* kSystemShell = "browser";
#else
constexpr const char* kSystemShell = "gtk";
#endif

}  // namespace

ShellKind shell_choice(int argc, char** argv) {
    std::string name = config::env_string("LAUNCHER_SHELL", kSystemShell);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.starts_with("--shell=")) name = std::string(arg.substr(8));
    }
    name = to_lower_ascii(trim(name));
    if (name.empty()) name = kSystemShell;
    if (name == "gtk") return ShellKind::Gtk;
    if (name == "browser") return ShellKind::Browser;
    fail("unknown shell \"{}\" (expected gtk or browser)", name);
}

bool wants_automation(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--automation") return true;
    }
    return false;
}

}  // namespace vellora::app
