#pragma once
// The desktop program's start-up and event loop.
namespace vellora::app {

// Core first (environment, settings, application state), then the windows,
// then the setup hook connecting the log to the UI, then the main loop until
// the main window closes. Returns the process exit code.
int run(int argc, char** argv);

}  // namespace vellora::app
