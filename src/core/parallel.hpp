#pragma once
// Work spread over a few threads of its own, for a phase that runs many
// independent items (files to download, addresses to ask) and waits for
// them: the install's download phase, the operators' address check, the
// doctor's probes. The threads are joined before `parallel_for` returns or
// throws; none is left running.
#include <cstddef>
#include <functional>
#include <stop_token>

namespace vellora {

struct ParallelOptions {
    // Threads at most (never more than there are items; 0 counts as 1).
    unsigned workers = 1;
    // No item starts once this is requested; items running see it through
    // the token they are given.
    std::stop_token stop;
    // Called on the calling thread for each item whose body returned, in the
    // order they finish, and never for one that finished after a failure
    // was seen.
    std::function<void(std::size_t index)> on_done;
};

// The body of one item; `stop` is requested when `ParallelOptions::stop` is,
// when another item has failed and when `on_done` threw.
using ParallelBody = std::function<void(std::size_t index, std::stop_token stop)>;

// Runs `body` for every index below `count`, each item once, the next free
// thread taking the next index. The first item to throw stops the handing
// out; once every thread has ended its exception is rethrown here. Returns
// false when the stop token ended the work before every item had run
// (without a failure), true when every item ran.
bool parallel_for(std::size_t count, const ParallelOptions& options, const ParallelBody& body);

}  // namespace vellora
