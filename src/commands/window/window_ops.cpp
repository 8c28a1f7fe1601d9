/*
 * Passes drag and minimize requests to the shell taken from the call's state, naming the calling
 * window and the operation, then answers with nothing().
 */
#include "commands/window/window.hpp"

namespace vellora::commands::window {

ordered_json start_window_drag(Call& call) {
    call.state.shell().window(call.window, shell::WindowOp::Drag);
    return nothing();
}

ordered_json minimize_window(Call& call) {
    call.state.shell().window(call.window, shell::WindowOp::Minimize);
    return nothing();
}

ordered_json close_window(Call& call) {
    close_debug_terminal(call);
    call.state.shell().window(call.window, shell::WindowOp::Close);
    return nothing();
}

}  // namespace vellora::commands::window
