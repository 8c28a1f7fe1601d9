/*
 * Keeps window state in a map and turns events and window operations into JSON lines for the sink.
 * The mutex guards the map alone; the sink is called without it and may be entered by several
 * threads at once, so it has to do its own locking.
 */
#include "cli/headless_shell.hpp"

#include "core/error.hpp"

namespace vellora::cli {

HeadlessShell::HeadlessShell(LineSink sink) : sink_(std::move(sink)) {
    windows_.emplace(shell::kMainWindow, true);
    windows_.emplace(shell::kDebugConsoleWindow, false);
}

void HeadlessShell::emit(std::string_view target, std::string_view event, const ordered_json& payload) {
    if (!sink_) return;
    ordered_json line = ordered_json::object();
    line["event"] = std::string(event);
    line["target"] = std::string(target);
    line["payload"] = payload;
    // Errors from writing the line or from the sink stop here, so emitting an event does not fail
    // its caller. window() below lets them through.
    try {
        sink_(to_compact(line));
    } catch (...) {
    }
}

bool HeadlessShell::has_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return windows_.find(label) != windows_.end();
}

void HeadlessShell::window(std::string_view label, shell::WindowOp op) {
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end()) throw Error(fmt::format("window not found: {}", label));
        if (op == shell::WindowOp::Show) it->second = true;
        if (op == shell::WindowOp::Hide) it->second = false;
        // The record is gone after this: has_window turns false and a later Show of the same label
        // throws.
        if (op == shell::WindowOp::Close) windows_.erase(it);
    }
    if (!sink_) return;
    ordered_json line = ordered_json::object();
    line["window"] = std::string(label);
    line["op"] = std::string(shell::window_op_name(op));
    sink_(to_compact(line));
}

// The same answer as when no folder was chosen, whatever the start folder.
std::optional<std::string> HeadlessShell::pick_folder(const std::optional<std::string>&) { return std::nullopt; }

void HeadlessShell::open_url(const std::string&) {}

}  // namespace vellora::cli
