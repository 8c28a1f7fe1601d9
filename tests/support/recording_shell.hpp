#pragma once
// An in-process shell for tests: records every event, window operation and
// scale.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace vellora::testing {

struct RecordedEvent {
    std::string target;
    std::string event;
    ordered_json payload;
};

class RecordingShell : public shell::Shell {
public:
    RecordingShell();

    void emit(std::string_view target, std::string_view event, const ordered_json& payload) override;
    bool has_window(std::string_view label) const override;
    void window(std::string_view label, shell::WindowOp op) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override;
    void open_url(const std::string& url) override;
    void scale_windows(std::uint32_t percent) override;

    std::vector<RecordedEvent> events() const;
    // Payloads of one event name, in emission order (each emission once).
    std::vector<ordered_json> payloads(const std::string& event) const;
    std::vector<std::pair<std::string, shell::WindowOp>> window_ops() const;
    // Every scale the windows were told, in order.
    std::vector<std::uint32_t> scales() const;
    void remove_window(const std::string& label);
    void clear();

    std::optional<std::string> next_folder;  // what pick_folder answers

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> windows_;
    std::vector<RecordedEvent> events_;
    std::vector<std::pair<std::string, shell::WindowOp>> ops_;
    std::vector<std::uint32_t> scales_;
};

}  // namespace vellora::testing
