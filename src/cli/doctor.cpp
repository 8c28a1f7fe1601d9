/*
 * Runs the diagnostics against a real core with a shell that discards its events, then prints one
 * report as text or JSON. The arguments are checked before the core is built, so bad usage starts
 * nothing.
 */
#include "cli/doctor.hpp"

#include <cstdio>

#include "cli/headless_shell.hpp"
#include "core/error.hpp"
#include "lib/core.hpp"
#include "platform/utf8_path.hpp"
#include "services/diagnostics/doctor.hpp"
#include "storage/log.hpp"

namespace vellora::cli {

int run_doctor(const std::vector<std::string>& args) {
    bool as_json = false;
    bool bundle = true;
    for (const auto& arg : args) {
        if (arg == "--json") {
            as_json = true;
        } else if (arg == "--no-bundle") {
            bundle = false;
        } else {
            std::fprintf(stderr, "usage: vellora-cli doctor [--json] [--no-bundle]\n");
            return 2;
        }
    }
    // Events have nowhere to go: standard output carries the report only.
    auto shell = std::make_shared<HeadlessShell>([](const std::string&) {});
    lib::Core core(shell);
    set_log_emitter(shell);

    auto report = services::diagnostics::run_doctor(core.state());
    ordered_json out = report.to_json();
    std::string bundle_text;
    if (bundle) {
        // A bundle that cannot be written does not spoil the report: the error is put in its
        // place, and the exit code still depends on the checks alone.
        try {
            auto path = services::diagnostics::write_diagnostic_bundle(core.state(), report);
            out["bundle"] = platform::path_text(path);
            bundle_text = "diagnostic bundle: " + platform::path_text(path) + "\n";
        } catch (const std::exception& e) {
            out["bundleError"] = chain_text(e);
            bundle_text = "the diagnostic bundle was not written: " + chain_text(e) + "\n";
        }
    }
    // The JSON form already holds the bundle's path or error in `out`, so bundle_text is added to
    // the plain form only.
    std::string text = as_json ? to_pretty(out) + "\n" : report.pretty() + bundle_text;
    std::fputs(text.c_str(), stdout);
    return report.failed() ? 1 : 0;
}

}  // namespace vellora::cli
