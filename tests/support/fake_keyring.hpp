#pragma once
// A desktop keyring for tests: it answers, refuses (no Secret Service, a
// locked keyring, an error) or hangs (no answer; it gives up after its
// patience, as the real one's time limit does). It keeps one data key.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/secrets/secrets.hpp"

namespace vellora::testing {

class FakeKeyring final : public services::secrets::Keyring {
public:
    enum class Mode { Answers, Refuses, Hangs };

    explicit FakeKeyring(Mode mode = Mode::Answers,
                         std::chrono::milliseconds patience = std::chrono::milliseconds(50))
        : mode_(mode), patience_(patience) {}

    void set_mode(Mode mode) { mode_ = mode; }
    std::optional<std::string> key() const {
        std::lock_guard lock(mutex_);
        return key_;
    }
    int lookups() const { return lookups_; }
    int stores() const { return stores_; }

    Answer lookup() override {
        ++lookups_;
        if (auto silence = refusal()) return *silence;
        std::lock_guard lock(mutex_);
        if (!key_) return {.status = Status::Missing, .key = {}, .reason = {}};
        return {.status = Status::Found, .key = *key_, .reason = {}};
    }

    Answer store(const std::string& key) override {
        ++stores_;
        if (auto silence = refusal()) return *silence;
        std::lock_guard lock(mutex_);
        key_ = key;
        return {.status = Status::Found, .key = key, .reason = {}};
    }

private:
    std::optional<Answer> refusal() const {
        switch (mode_.load()) {
            case Mode::Answers:
                return std::nullopt;
            case Mode::Refuses:
                return Answer{.status = Status::Unavailable, .key = {}, .reason = "the keyring is locked"};
            case Mode::Hangs:
                std::this_thread::sleep_for(patience_);
                return Answer{.status = Status::Unavailable, .key = {}, .reason = "no answer in time"};
        }
        return std::nullopt;
    }

    std::atomic<Mode> mode_;
    std::chrono::milliseconds patience_;
    mutable std::mutex mutex_;
    std::optional<std::string> key_;
    std::atomic<int> lookups_{0};
    std::atomic<int> stores_{0};
};

// Makes `keyring` the process's keyring for one test.
class KeyringGuard {
public:
    explicit KeyringGuard(std::shared_ptr<services::secrets::Keyring> keyring) {
        services::secrets::set_keyring(std::move(keyring));
    }
    ~KeyringGuard() { services::secrets::set_keyring(nullptr); }
    KeyringGuard(const KeyringGuard&) = delete;
    KeyringGuard& operator=(const KeyringGuard&) = delete;
};

}  // namespace vellora::testing
