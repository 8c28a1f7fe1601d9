#pragma once
// The environment every launch test gives vellora-cli: its own home and the
// fake Gml backend's sign-in, hardware id and authlib addresses. Each test
// adds what its launch needs beside them.
#include <filesystem>

#include "support/cli_driver.hpp"
#include "support/fake_server.hpp"

namespace vellora::testing {

inline Env gml_launch_env(const std::filesystem::path& home, const FakeServer& gml) {
    return {{"HOME", home.string()},
            {"GML_SIGNIN_URL", gml.url("/signin")},
            {"LAUNCHER_HWID_URL", gml.url("/hwid")},
            {"GML_AUTHLIB_URL", gml.url("/authlib")}};
}

}  // namespace vellora::testing
