#pragma once
// The CLI's shell: windows "main" (visible) and "debug-console" (hidden)
// exist only as records; events and window operations become JSON lines for
// a sink (standard output in `serve`, the --events file in `invoke`); with
// no sink they are dropped before they are written out.
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "shell/shell.hpp"

namespace vellora::cli {

class HeadlessShell : public shell::Shell {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit HeadlessShell(LineSink sink);

    void emit(std::string_view target, std::string_view event, const ordered_json& payload) override;
    bool has_window(std::string_view label) const override;
    void window(std::string_view label, shell::WindowOp op) override;
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override;
    void open_url(const std::string& url) override;
    // No windows to size.
    void scale_windows(std::uint32_t) override {}

private:
    LineSink sink_;
    mutable std::mutex mutex_;
    std::map<std::string, bool, std::less<>> windows_;  // label -> visible
};

}  // namespace vellora::cli
