/*
 * Renders a finished list of checks as JSON or as plain text and tells whether any of them failed.
 * Both forms take their verdict words from verdict_name and keep the order of the checks.
 */
#include "services/diagnostics/report.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vellora::services::diagnostics {

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok: return "ok";
        case Verdict::Warning: return "warning";
        // Leaves the switch for the final return, so a value outside the enum also reads "failed"
        // rather than "ok".
        case Verdict::Failed: break;
    }
    return "failed";
}

bool DoctorReport::failed() const {
    // Warnings do not count, and a report without checks has not failed.
    return std::any_of(checks.begin(), checks.end(), [](const CheckResult& c) { return c.verdict == Verdict::Failed; });
}

ordered_json DoctorReport::to_json() const {
    ordered_json list = ordered_json::array();
    for (const auto& c : checks) {
        ordered_json item = ordered_json::object();
        item["name"] = c.name;
        item["verdict"] = verdict_name(c.verdict);
        item["summary"] = c.summary;
        // Empty details are left out, so readers of the JSON must treat the key as optional.
        if (!c.details.empty()) item["details"] = c.details;
        list.push_back(std::move(item));
    }
    ordered_json out = ordered_json::object();
    out["version"] = version;
    out["platform"] = platform;
    out["createdAt"] = created_at;
    out["checks"] = std::move(list);
    return out;
}

std::string DoctorReport::pretty() const {
    std::string out = fmt::format("Vellora Launcher {} on {}, {}\n", version, platform, created_at);
    std::size_t warnings = 0;
    std::size_t failures = 0;
    for (const auto& c : checks) {
        // Padding to eight columns fits "warning", the longest verdict, plus a space, which keeps
        // the names aligned.
        out += fmt::format("{:<8} {}: {}\n", verdict_name(c.verdict), c.name, c.summary);
        warnings += c.verdict == Verdict::Warning;
        failures += c.verdict == Verdict::Failed;
    }
    out += fmt::format("{} checks, {} failed, {} with a warning\n", checks.size(), failures, warnings);
    return out;
}

}  // namespace vellora::services::diagnostics
