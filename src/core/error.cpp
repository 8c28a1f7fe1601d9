#include "core/error.hpp"

namespace vellora {

std::string Error::chain_text() const {
    std::string out;
    for (const auto& part : chain_) {
        if (!out.empty()) out += ": ";
        out += part;
    }
    return out;
}

std::string outer_message(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return e.what();
}

std::string chain_text(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) return err->chain_text();
    return e.what();
}

}  // namespace vellora
