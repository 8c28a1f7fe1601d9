/*
 * Stands in for the real shell by writing down what the code under test asks for instead of doing
 * it. Events, window operations and scales go into separate lists in call order, and the accessors
 * return copies taken under the same mutex, so a test can read them while other threads still
 * emit.
 */
#include "support/recording_shell.hpp"

namespace vellora::testing {

RecordingShell::RecordingShell() : windows_{shell::kMainWindow, shell::kDebugConsoleWindow} {}

void RecordingShell::emit(std::string_view target, std::string_view event, const ordered_json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(target), std::string(event), payload});
}

bool RecordingShell::has_window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    // The set's transparent comparison lets a string_view be looked up without building a string.
    return windows_.find(label) != windows_.end();
}

void RecordingShell::window(std::string_view label, shell::WindowOp op) {
    std::lock_guard lock(mutex_);
    // Only noted: an operation does not change windows_, and the label need not be in it.
    // remove_window() is what makes has_window() answer false.
    ops_.emplace_back(std::string(label), op);
}

// Read without the lock, so a test should set next_folder before the code under test can ask for
// it.
std::optional<std::string> RecordingShell::pick_folder(const std::optional<std::string>&) { return next_folder; }

void RecordingShell::open_url(const std::string&) {}

void RecordingShell::scale_windows(std::uint32_t percent) {
    std::lock_guard lock(mutex_);
    scales_.push_back(percent);
}

std::vector<RecordedEvent> RecordingShell::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<ordered_json> RecordingShell::payloads(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<ordered_json> out;
    for (const auto& e : events_) {
        if (e.event == event) out.push_back(e.payload);
    }
    return out;
}

std::vector<std::pair<std::string, shell::WindowOp>> RecordingShell::window_ops() const {
    std::lock_guard lock(mutex_);
    return ops_;
}

std::vector<std::uint32_t> RecordingShell::scales() const {
    std::lock_guard lock(mutex_);
    return scales_;
}

void RecordingShell::remove_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
}

void RecordingShell::clear() {
    std::lock_guard lock(mutex_);
    // Only the recordings go; removed windows stay removed and next_folder keeps its value.
    events_.clear();
    ops_.clear();
    scales_.clear();
}

}  // namespace vellora::testing
