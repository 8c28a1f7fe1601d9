#pragma once
// nginx serving a folder on 127.0.0.1, as an operator serves a published
// store: a generated configuration in a temporary folder, a free port, and
// the server stopped with the object. nginx missing is a failure of the
// test (scripts/setup.sh installs it), never a silent skip.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {

class NginxHost {
public:
    // Throws std::runtime_error naming what is missing or why nginx did not start.
    explicit NginxHost(std::filesystem::path root);
    ~NginxHost();
    NginxHost(const NginxHost&) = delete;
    NginxHost& operator=(const NginxHost&) = delete;

    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

private:
    void stop();

    TempDir state_;  // configuration, logs, pid, nginx's temporary files
    int port_ = 0;
    std::unique_ptr<platform::ChildProcess> process_;
};

}  // namespace vellora::testing
