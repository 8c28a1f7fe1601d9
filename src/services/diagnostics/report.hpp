#pragma once
// The doctor's report: one plain verdict per thing players trip over.
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::services::diagnostics {

enum class Verdict { Ok, Warning, Failed };

struct CheckResult {
    std::string name;     // "address LAUNCHER_LOGIN_URL", "game folder", ...
    Verdict verdict = Verdict::Ok;
    std::string summary;  // one line a player can read out to support
    ordered_json details = ordered_json::object();
};

struct DoctorReport {
    std::string version;
    std::string platform;
    std::string created_at;  // UTC, RFC 3339
    std::vector<CheckResult> checks;

    bool failed() const;
    ordered_json to_json() const;
    // "ok      game folder: ..." lines and a count.
    std::string pretty() const;
};

const char* verdict_name(Verdict verdict);

}  // namespace vellora::services::diagnostics
