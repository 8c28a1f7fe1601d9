#pragma once
// What the core asks of the front end that hosts it (the desktop program, the
// headless CLI, tests): events to windows, window operations by label, the
// windows' size for the UI's scale, the folder picker and opening links. The
// core reaches the outside UI only through this interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vellora::shell {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kDebugConsoleWindow = "debug-console";
inline constexpr const char* kEveryWindow = "*";

enum class WindowOp { Show, Hide, Focus, Minimize, Close, Drag };
std::string_view window_op_name(WindowOp op);

class Shell {
public:
    virtual ~Shell() = default;

    // Emits an event through the window `target`, or application-wide when
    // `target` is "*". Fire and forget: never throws, never waits for the UI.
    virtual void emit(std::string_view target, std::string_view event, const ordered_json& payload) = 0;

    virtual bool has_window(std::string_view label) const = 0;

    // Runs a window operation; throws vellora::Error when the shell fails.
    virtual void window(std::string_view label, WindowOp op) = 0;

    // Native folder chooser; nullopt when the player cancels. Blocks.
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start) = 0;

    // Opens an address in the default browser.
    virtual void open_url(const std::string& url) = 0;

    // The UI is drawn at `percent` of its size (100: as designed): the
    // windows take their base size times percent/100, within the screen.
    // Windows opened later take it too. Fire and forget: never throws.
    virtual void scale_windows(std::uint32_t percent) = 0;
};

}  // namespace vellora::shell
