#pragma once
// `vellora-cli doctor [--json] [--no-bundle]`: the checks of the
// diagnostics service on standard output, then the path of the bundle
// written for support. Exit code 1 when a check failed, 2 on bad usage.
#include <string>
#include <vector>

namespace vellora::cli {

int run_doctor(const std::vector<std::string>& args);

}  // namespace vellora::cli
