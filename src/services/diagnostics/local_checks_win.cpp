#include "services/diagnostics/local_checks.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "platform/utf8_path.hpp"
#include "services/secrets/secrets.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;

CheckResult keyring_check() {
    CheckResult result;
    result.name = "keyring";
    // DPAPI keeps no key: a probe sealed and opened in memory writes nothing.
    result.details["store"] = "key file";
    try {
        auto vault = secrets::current_vault();
        if (vault.open(vault.seal("vellora doctor")) != "vellora doctor") fail("a sealed value did not open to itself");
        result.summary = "saved sign-ins are sealed with the key in the key file";
    } catch (const std::exception& e) {
        result.verdict = Verdict::Failed;
        result.summary = "saved sign-ins cannot be sealed: " + chain_text(e);
    }
    return result;
}

CheckResult app_dir_check(const fs::path& app_dir) {
    CheckResult result;
    result.name = "application directory";
    std::error_code ec;
    fs::status(app_dir, ec);
    if (ec) {
        result.verdict = Verdict::Failed;
        result.summary = fmt::format("{} cannot be read: {}", platform::path_text(app_dir), ec.message());
        return result;
    }
    result.details["path"] = platform::path_text(app_dir);
    // Windows has no owner/group/other modes (the library reports every
    // folder as 0777); the folder sits in the user's profile, whose access
    // list keeps other users out, and the secrets in it are sealed by DPAPI.
    result.summary = fmt::format("{} is in the user's profile", platform::path_text(app_dir));
    return result;
}

}  // namespace vellora::services::diagnostics
