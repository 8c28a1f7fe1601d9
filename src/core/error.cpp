/*
 * Builds and reads error chains while keeping the kind and the position of the message that set it
 * in step. The free functions accept any exception and fall back to what() for foreign ones.
 */
#include "core/error.hpp"

namespace vellora {

Error::Error(std::string message, const std::exception& cause) : chain_{std::move(message)} {
    if (auto* e = dynamic_cast<const Error*>(&cause)) {
        chain_.insert(chain_.end(), e->chain_.begin(), e->chain_.end());
        kind_ = e->kind_;
        // The new message sits in front of the copied chain, so the index moves by one: a kind set
        // at 0 in the cause is at 1 here.
        kind_at_ = e->kind_at_ + 1;
    } else {
        chain_.emplace_back(cause.what());
        kind_ = kind_of(cause);
        kind_at_ = 1;
    }
}

Error& Error::caused_by(const std::error_code& code) {
    chain_.push_back(code.message());
    // A code with no kind of its own leaves the earlier kind and its position untouched.
    if (ErrorKind kind = vellora::kind_of(code); kind != ErrorKind::internal) {
        kind_ = kind;
        kind_at_ = 0;
    }
    return *this;
}

std::string Error::chain_text() const {
    std::string out;
    for (const auto& part : chain_) {
        if (!out.empty()) out += ": ";
        out += part;
    }
    return out;
}

ErrorKind kind_of(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) return err->kind();
    if (auto* sys = dynamic_cast<const std::system_error*>(&e)) return kind_of(sys->code());
    return ErrorKind::internal;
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
