/*
 * Ends the core in stages, each wait bounded by its timing.
 */
#include "lib/shutdown.hpp"

#include "storage/log.hpp"

namespace vellora::lib {

bool shut_down_core(state::AppState& state, TaskPool& pool, const ShutdownTimings& timings) {
    // With a zero finish the first wait is skipped, so shutdown is requested even if the pool is
    // idle.
    bool ended = timings.finish.count() > 0 && pool.wait_idle_for(timings.finish);
    state.shut_down();
    if (!ended) ended = pool.wait_idle_for(timings.cancel);
    if (!ended) {
        log_debug("[launcher.shutdown] commands still running at exit are left to end on their own");
        pool.release();
    }
    clear_log_emitter();
    return ended;
}

}  // namespace vellora::lib
