#pragma once
// The one error type of the launcher: a message and the chain of causes behind
// it, outermost first. Layers add context with `Error::context` and keep the
// cause; only the command boundary decides what to show (the outermost
// message) and what to log (the whole chain joined by ": ").
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vellora {

class Error : public std::exception {
public:
    explicit Error(std::string message) : chain_{std::move(message)} {}

    // A new error with `message` on top of `cause`'s whole chain.
    Error(std::string message, const Error& cause) : chain_{std::move(message)} {
        chain_.insert(chain_.end(), cause.chain_.begin(), cause.chain_.end());
    }

    // A new error with `message` on top of a foreign cause (its what()).
    Error(std::string message, const std::exception& cause) : chain_{std::move(message)} {
        if (auto* e = dynamic_cast<const Error*>(&cause)) {
            chain_.insert(chain_.end(), e->chain_.begin(), e->chain_.end());
        } else {
            chain_.emplace_back(cause.what());
        }
    }

    // Adds a cause text below the existing chain (for example an OS reason).
    Error& caused_by(std::string cause) {
        chain_.push_back(std::move(cause));
        return *this;
    }

    const char* what() const noexcept override { return chain_.front().c_str(); }
    const std::string& message() const noexcept { return chain_.front(); }
    const std::vector<std::string>& chain() const noexcept { return chain_; }

    // The whole chain, outermost first, joined by ": ".
    std::string chain_text() const;

private:
    std::vector<std::string> chain_;
};

// Formats a message with fmt and throws it as an Error.
template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> format, Args&&... args) {
    throw Error(fmt::format(format, std::forward<Args>(args)...));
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
