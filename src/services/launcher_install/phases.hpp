#pragma once
// The install's progress bar: each named phase owns a range of it, and a
// reporter turns how far a phase has come into the record the player sees.
// This table holds every percentage the install reports.
//
// The download phases move through their range by bytes when the manifest
// sizes every file, else by files; the agent's download, after the optional
// mods, moves from 96 to 99 (TransferReporter).
//
//   phase               name               stage     step      percent
//   assembly_manifest   assembly-manifest  install   manifest  3
//   version_document    version-document   install   manifest  12
//   assembly_files      assembly           install   files     18 .. 80
//   assembly_cleanup    assembly-cleanup   install   files     81
//   game_manifest       game-manifest      install   manifest  82
//   game_files          game               install   files     84 .. 90
//   game_cleanup        game-cleanup       install   files     91
//   agent               agent              install   agent     92
//   optional_mods       optional-mods      install   files     92 .. 96
//   ready               ready              ready     ready     100
#include <cstdint>
#include <string>
#include <string_view>

#include "models/progress.hpp"
#include "services/launcher/progress.hpp"

namespace vellora::state {
class AppState;
}

namespace vellora::services::launcher_install {

enum class InstallPhase {
    assembly_manifest,
    version_document,
    assembly_files,
    assembly_cleanup,
    game_manifest,
    game_files,
    game_cleanup,
    agent,
    optional_mods,
    ready,
};

struct PhaseSpan {
    std::string_view name;   // in the log ("download_manifest_files phase=assembly")
    std::string_view stage;  // of the phase's progress records
    launcher::Step step;     // of the same records
    std::uint8_t start;
    std::uint8_t end;
};

const PhaseSpan& phase_span(InstallPhase phase);

// `completed` of `total` between `start` (none done) and `end` (all done);
// a reversed range reads from its lower end.
std::uint8_t install_progress_percent(std::uint64_t completed, std::uint64_t total, std::uint8_t start,
                                      std::uint8_t end);

// Reports one phase to the player. Usable from any thread, as
// `launcher::emit_progress` is.
class PhaseReporter {
public:
    PhaseReporter(state::AppState& app, InstallPhase phase) : app_(app), span_(phase_span(phase)) {}

    const PhaseSpan& span() const { return span_; }
    // The percentage with `completed` of the phase's `total` items done.
    std::uint8_t percent(std::uint64_t completed, std::uint64_t total) const;
    // A record of the phase at `percent`, for the caller to complete and emit.
    models::DownloadProgress record(std::uint8_t percent, std::string detail) const;
    void emit(const models::DownloadProgress& record) const;
    // Emits, and returns, a record at the phase's start.
    models::DownloadProgress report(std::string detail) const;

private:
    state::AppState& app_;
    const PhaseSpan& span_;
};

}  // namespace vellora::services::launcher_install
