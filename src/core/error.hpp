#pragma once
// The one error type of the launcher: a message, the chain of causes behind
// it, outermost first, and its kind (core/error_kind.hpp). Layers add context
// with `Error(message, cause)` and keep the cause and its kind; the kind is
// set where the error is raised. Only the command boundary decides what to
// show (the outermost message and the kind) and what to log (the whole chain
// joined by ": ").
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error_kind.hpp"

namespace vellora {

class Error : public std::exception {
public:
    // Of kind internal.
    explicit Error(std::string message) : chain_{std::move(message)} {}
    Error(ErrorKind kind, std::string message) : chain_{std::move(message)}, kind_(kind) {}

    // A new error with `message` on top of `cause`'s whole chain, of the
    // cause's kind.
    Error(std::string message, const Error& cause)
        : chain_{std::move(message)}, kind_(cause.kind_), kind_at_(cause.kind_at_ + 1) {
        chain_.insert(chain_.end(), cause.chain_.begin(), cause.chain_.end());
    }

    // A new error with `message` on top of a foreign cause (its what()), of
    // the cause's kind (see kind_of).
    Error(std::string message, const std::exception& cause);

    // Adds a cause text below the existing chain (for example an OS reason).
    Error& caused_by(std::string cause) {
        chain_.push_back(std::move(cause));
        return *this;
    }
    // Adds an OS reason (its message); one that means a full or read-only
    // disk, or a refused permission, makes this error of that kind.
    Error& caused_by(const std::error_code& code);

    // Sets the kind here, over any the cause had.
    Error& with_kind(ErrorKind kind) {
        kind_ = kind;
        kind_at_ = 0;
        return *this;
    }

    const char* what() const noexcept override { return chain_.front().c_str(); }
    const std::string& message() const noexcept { return chain_.front(); }
    const std::vector<std::string>& chain() const noexcept { return chain_; }
    ErrorKind kind() const noexcept { return kind_; }
    // The message of the error in the chain that set the kind (the outermost
    // message while the kind is internal).
    const std::string& kind_message() const noexcept { return chain_[kind_ == ErrorKind::internal ? 0 : kind_at_]; }

    // The whole chain, outermost first, joined by ": ".
    std::string chain_text() const;

private:
    std::vector<std::string> chain_;
    ErrorKind kind_ = ErrorKind::internal;
    std::size_t kind_at_ = 0;  // index in chain_ of the message that set kind_
};

// The kind of any exception: an Error's own; a std::system_error's from its
// code (see kind_of(std::error_code)); internal for anything else.
ErrorKind kind_of(const std::exception& e);

// errno as an error code, for `Error::caused_by` (read it before any other call).
inline std::error_code errno_code() { return {errno, std::generic_category()}; }

// Formats a message with fmt and throws it as an Error.
template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> format, Args&&... args) {
    throw Error(fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
[[noreturn]] void fail(ErrorKind kind, fmt::format_string<Args...> format, Args&&... args) {
    throw Error(kind, fmt::format(format, std::forward<Args>(args)...));
}

// Runs `fn`; any exception it throws becomes the cause of `message`.
template <typename Fn>
auto with_context(const std::string& message, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        throw Error(message, e);
    }
}

// The outermost message of any exception (what the UI is shown).
std::string outer_message(const std::exception& e);
// The whole chain of any exception (what the log is given).
std::string chain_text(const std::exception& e);

}  // namespace vellora
