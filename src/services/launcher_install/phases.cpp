/*
 * Maps how far a phase has come to a percentage on one shared bar and wraps it in a progress
 * record. A reporter looks its phase up once, when constructed, and keeps a reference into the
 * constant table. Its methods take stage and step from that row, so a caller supplies counts and a
 * detail text and then emits the record.
 */
#include "services/launcher_install/phases.hpp"

#include <algorithm>
#include <array>

#include "services/launcher/progress.hpp"

namespace vellora::services::launcher_install {
namespace {

using launcher::Step;

// Rows stand in the order of InstallPhase, since the enum value is the index; the assertion below
// checks the count, not the order.
constexpr std::array kSpans = {
    PhaseSpan{"assembly-manifest", "install", Step::manifest, 3, 3},
    PhaseSpan{"version-document", "install", Step::manifest, 12, 12},
    PhaseSpan{"assembly", "install", Step::files, 18, 80},
    PhaseSpan{"assembly-cleanup", "install", Step::files, 81, 81},
    PhaseSpan{"game-manifest", "install", Step::manifest, 82, 82},
    PhaseSpan{"game", "install", Step::files, 84, 90},
    PhaseSpan{"game-cleanup", "install", Step::files, 91, 91},
    PhaseSpan{"agent", "install", Step::agent, 92, 92},
    PhaseSpan{"optional-mods", "install", Step::files, 92, 96},
    PhaseSpan{"ready", "ready", Step::ready, 100, 100},
};
static_assert(kSpans.size() == static_cast<std::size_t>(InstallPhase::ready) + 1, "one span per phase");

}  // namespace

const PhaseSpan& phase_span(InstallPhase phase) { return kSpans[static_cast<std::size_t>(phase)]; }

std::uint8_t install_progress_percent(std::uint64_t completed, std::uint64_t total, std::uint8_t start,
                                      std::uint8_t end) {
    std::uint64_t t = std::max<std::uint64_t>(total, 1);
    std::uint64_t lo = std::min(start, end);
    std::uint64_t span = end - lo;
    // With 1 of 4 done in 18 to 80 this gives 18 + 62 / 4 = 33, rounded down. A total of 0 counts
    // as 1, so nothing done gives the start and the division holds.
    return static_cast<std::uint8_t>(lo + std::min(completed, t) * span / t);
}

std::uint8_t PhaseReporter::percent(std::uint64_t completed, std::uint64_t total) const {
    return install_progress_percent(completed, total, span_.start, span_.end);
}

models::DownloadProgress PhaseReporter::record(std::uint8_t percent, std::string detail) const {
    return launcher::progress(span_.step, std::string(span_.stage), percent, std::move(detail));
}

void PhaseReporter::emit(const models::DownloadProgress& record) const { launcher::emit_progress(app_, record); }

models::DownloadProgress PhaseReporter::report(std::string detail) const {
    auto record = this->record(span_.start, std::move(detail));
    emit(record);
    return record;
}

}  // namespace vellora::services::launcher_install
