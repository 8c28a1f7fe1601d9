#pragma once
// A value behind its own mutex. Held only for a copy or a swap: `get` copies
// out, `set` replaces, `with` runs a short function under the lock.
#include <mutex>
#include <utility>

namespace vellora {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    template <typename Fn>
    auto with(Fn&& fn) -> decltype(fn(std::declval<T&>())) {
        std::lock_guard lock(mutex_);
        return fn(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace vellora
