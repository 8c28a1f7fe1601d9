#pragma once
// Stop sources that follow another one. The application state owns the one
// shutdown source; an operation that can also be stopped on its own (a failed
// download job, a cancel command) makes a LinkedStop from the shutdown token
// and hands its token down, so every wait below sees either request.
#include <stop_token>

namespace vellora {

class LinkedStop {
public:
    // Stops when `parent` does (at once when it already has), or on request.
    explicit LinkedStop(std::stop_token parent = {}) : link_(std::move(parent), Relay{&source_}) {}
    LinkedStop(const LinkedStop&) = delete;
    LinkedStop& operator=(const LinkedStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    void request_stop() { source_.request_stop(); }
    bool stop_requested() const { return source_.stop_requested(); }

private:
    struct Relay {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };
    // Declared first: the callback that points at it is destroyed before it.
    std::stop_source source_;
    std::stop_callback<Relay> link_;
};

}  // namespace vellora
