/*
 * Builds the state before the dispatcher that uses it, and stores the first shutdown's outcome so
 * that the destructor's call does not repeat it.
 */
#include "lib/core.hpp"

#include "lib/startup.hpp"

namespace vellora::lib {

Core::Core(std::shared_ptr<shell::Shell> shell) : state_(start_core(std::move(shell))), dispatcher_(state_, pool_) {}

Core::~Core() { shut_down(); }

bool Core::shut_down(const ShutdownTimings& timings) {
    std::lock_guard lock(shutdown_mutex_);
    if (!ended_) ended_ = shut_down_core(*state_, pool_, timings);
    return *ended_;
}

}  // namespace vellora::lib
