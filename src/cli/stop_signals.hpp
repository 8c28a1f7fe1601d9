#pragma once
// The signals that ask `serve` to stop (SIGINT, SIGTERM; on Windows Ctrl+C,
// Ctrl+Break and the console closing), turned from "end the process on the
// spot" into an event one thread waits for, so the commands under way are
// cancelled and answered before the process ends.
namespace vellora::cli {

// Call before any thread starts: from then on the signals only wake
// `wait_for_stop_signal`. Children start with the default handling.
void catch_stop_signals();

// Blocks until a stop signal arrives; returns its number (SIGINT, SIGTERM,
// SIGBREAK on Windows).
int wait_for_stop_signal();

}  // namespace vellora::cli
