#pragma once
// Runs the real vellora-pack binary and keeps what it printed.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process.hpp"

namespace vellora::testing {

struct PackRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    json out_json() const { return json::parse(out); }
};

inline PackRun run_pack(const std::vector<std::string>& args) {
    auto run = platform::run_captured(VELLORA_PACK_PATH, args, 60000);
    if (!run || run->timed_out || !run->status.exited) return {};
    return {run->status.code, run->out, run->err};
}

}  // namespace vellora::testing
