/*
 * Turns a window operation into a fixed lower-case word; the switch has no default, so a value
 * outside the enumerators drops out of it and becomes "unknown".
 */
#include "shell/shell.hpp"

namespace vellora::shell {

std::string_view window_op_name(WindowOp op) {
    switch (op) {
        case WindowOp::Show: return "show";
        case WindowOp::Hide: return "hide";
        case WindowOp::Focus: return "focus";
        case WindowOp::Minimize: return "minimize";
        case WindowOp::Close: return "close";
        case WindowOp::Drag: return "drag";
    }
    return "unknown";
}

}  // namespace vellora::shell
