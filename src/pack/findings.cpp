/*
 * Counts the collected findings and renders them as text or JSON. Both forms keep the order in
 * which findings were added and take their totals from count(), so they agree.
 */
#include "pack/findings.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vellora::pack {
namespace {

// Whatever is not Error reads as "warning", so a further level would need its own case here.
const char* level_name(Level level) { return level == Level::Error ? "error" : "warning"; }

std::string plural(std::size_t n, const char* word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

}  // namespace

std::size_t Findings::count(Level level) const {
    return static_cast<std::size_t>(
        std::count_if(list_.begin(), list_.end(), [&](const Finding& f) { return f.level == level; }));
}

std::string Findings::pretty() const {
    std::string out;
    // Pads the level to eight columns so the places line up: with the space that follows, "error"
    // is trailed by four spaces and "warning" by two.
    for (const auto& f : list_) out += fmt::format("{:<8} {}: {}\n", level_name(f.level), f.where, f.message);
    out += fmt::format("{}, {}\n", plural(count(Level::Error), "error"), plural(count(Level::Warning), "warning"));
    return out;
}

ordered_json Findings::to_json() const {
    ordered_json items = ordered_json::array();
    for (const auto& f : list_) {
        items.push_back({{"level", level_name(f.level)}, {"where", f.where}, {"message", f.message}});
    }
    ordered_json out = ordered_json::object();
    out["errors"] = count(Level::Error);
    out["warnings"] = count(Level::Warning);
    out["findings"] = std::move(items);
    return out;
}

}  // namespace vellora::pack
