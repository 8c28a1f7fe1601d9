/*
 * Runs the health checks in a fixed order and packs their report into a diagnostic bundle.
 * run_doctor collects one list of rows from network probes and local inspections, then logs each
 * row. write_diagnostic_bundle takes a finished report, gathers the log tail, settings and
 * assembly counts afresh, passes them through one redactor and writes the zip. Both work from the
 * shared application state, so settings changed between the two calls show in the bundle but not
 * in the report.
 */
#include "services/diagnostics/doctor.hpp"

#include <fmt/chrono.h>

#include "core/version.hpp"
#include "platform/utf8_path.hpp"
#include "services/diagnostics/bundle.hpp"
#include "services/diagnostics/local_checks.hpp"
#include "services/diagnostics/network_checks.hpp"
#include "services/diagnostics/redact.hpp"
#include "storage/log.hpp"
#include "storage/storage.hpp"

namespace vellora::services::diagnostics {
namespace fs = std::filesystem;
namespace {

std::string utc_now() {
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// The stored secrets, and those of a session kept only in memory.
Redactor redactor_for(state::AppState& state) {
    // Session tokens and the profile's email are added on top of the base redactor, each only if
    // present, so a signed-out launcher still gets a working one.
    Redactor r = Redactor::for_this_computer();
    if (auto session = state.session.get()) {
        r.add_secret(session->access_token);
        if (session->refresh_token) r.add_secret(*session->refresh_token);
    }
    if (auto profile = state.profile.get(); profile && profile->email) r.add_secret(*profile->email);
    return r;
}

}  // namespace

DoctorReport run_doctor(state::AppState& state, const DoctorOptions& options) {
    DoctorReport report;
    report.version = kVersion;
    report.platform = state.platform().update_target() + "-" + state.platform().update_arch();
    report.created_at = utc_now();
    log_debugf("[launcher.doctor] checking version={} platform={}", report.version, report.platform);

    auto probes = probe_addresses(*state.client, configured_addresses(state.platform()), options.address_timeout);
    // The clock is read once the probes are back, so time spent waiting on slow addresses does not
    // make it stale. The same probes feed the address rows and the clock row.
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (const auto& probe : probes) report.checks.push_back(address_check(probe));
    report.checks.push_back(clock_check(probes, static_cast<std::int64_t>(now)));

    auto settings = state.settings.get();
    const fs::path game_directory = platform::utf8_path(settings.game_directory);
    report.checks.push_back(game_folder_check(game_directory));
    // The loop variable is a non-const reference so that each row can be moved out of the
    // temporary vector, which lives until the loop ends.
    for (auto& check : java_checks(game_directory, installed_assemblies(game_directory), settings, state.platform())) {
        report.checks.push_back(std::move(check));
    }
    report.checks.push_back(discord_check());
    report.checks.push_back(keyring_check());
    report.checks.push_back(app_dir_check(storage::app_dir()));
    for (const auto& c : report.checks) {
        log_debugf("[launcher.doctor] {} {}: {}", verdict_name(c.verdict), c.name, c.summary);
    }
    return report;
}

fs::path write_diagnostic_bundle(state::AppState& state, const DoctorReport& report) {
    Redactor redactor = redactor_for(state);
    auto settings = state.settings.get();
    ordered_json assemblies = ordered_json::array();
    // The bytes value is the total of the assembly's data and game directories together, while the
    // file counts stay separate.
    for (const auto& a : installed_assemblies(platform::utf8_path(settings.game_directory))) {
        assemblies.push_back({{"name", a.name},
                              {"minecraft", a.version},
                              {"dataFiles", a.data_files},
                              {"gameFiles", a.game_files},
                              {"bytes", a.bytes}});
    }
    // Any text added here must go through the redactor as well. JSON is redacted as a document
    // before it is printed, plain text as a string. file_tail has already dropped a cut first line
    // of the log.
    std::vector<std::pair<std::string, std::string>> files = {
        {"report.txt", redactor.text(report.pretty())},
        {"report.json", to_pretty(redactor.document(report.to_json())) + "\n"},
        {"launcher.log", redactor.text(file_tail(storage::launcher_log_path(), kLogTailBytes))},
        {"settings.json", to_pretty(redactor.document(settings.to_json())) + "\n"},
        {"assemblies.json", to_pretty(redactor.document(assemblies)) + "\n"},
    };
    fs::path bundle = write_bundle(storage::app_dir(), files);
    // Logged after the log tail was taken, so this line is not in the bundle it names.
    log_debugf("[launcher.doctor] diagnostic bundle written to {}", platform::path_text(bundle));
    return bundle;
}

}  // namespace vellora::services::diagnostics
