/*
 * Serves a folder over HTTP with a real nginx process that lives as long as the object. The
 * constructor finds the program, picks a free port, writes a configuration into its own temporary
 * folder, starts nginx and returns only once the port accepts connections. Address building is
 * shared by the port search and the readiness probe. If the start fails, the process is stopped
 * and nginx's error log goes into the exception.
 */
#include "pack/nginx_host.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/cli_driver.hpp"

namespace vellora::testing {
namespace fs = std::filesystem;
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nothing listens on now; nginx binds it a moment later.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port; getsockname then reads back which one it was.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address = loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

NginxHost::NginxHost(fs::path root) {
    auto nginx = platform::find_in_path("nginx");
    // On many systems /usr/sbin is not in an ordinary user's PATH.
    if (!nginx && fs::exists("/usr/sbin/nginx")) nginx = fs::path("/usr/sbin/nginx");
    if (!nginx) throw std::runtime_error("nginx is not installed: this test serves a published store with it (scripts/setup.sh installs nginx-light)");
    port_ = free_port();
    const fs::path dir = state_.path();
    // As root, nginx's workers would otherwise drop to a user that cannot read the temporary folders.
    const std::string user = ::geteuid() == 0 ? "user root root;\n" : "";
    // With "daemon off" nginx stays in the foreground, so the spawned process is the one to watch
    // and stop. Doubled braces are fmt's way to write a single one.
    state_.write("nginx.conf", fmt::format(R"({user}worker_processes 1;
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log {dir}/access.log;
    types {{ application/json json; }}
    default_type application/octet-stream;
    client_body_temp_path {dir}/tmp;
    proxy_temp_path {dir}/tmp;
    fastcgi_temp_path {dir}/tmp;
    uwsgi_temp_path {dir}/tmp;
    scgi_temp_path {dir}/tmp;
    server {{
        listen 127.0.0.1:{port};
        root {root};
    }}
}}
)", fmt::arg("user", user), fmt::arg("dir", dir.string()), fmt::arg("port", port_), fmt::arg("root", root.string())));
    fs::create_directories(dir / "tmp");
    process_ = platform::ChildProcess::spawn({.program = nginx->string(),
                                              .args = {"-c", (dir / "nginx.conf").string(), "-p", dir.string(), "-e",
                                                       (dir / "error.log").string()},
                                              .discard_output = true});
    // An early exit also ends the wait, so a bad configuration fails at once and not after 20
    // seconds. That is why the port is probed again below.
    bool ready = eventually([&] { return accepts(port_) || process_->try_wait().has_value(); }, std::chrono::seconds(20));
    if (!ready || !accepts(port_)) {
        std::string log = fs::exists(dir / "error.log") ? read_file(dir / "error.log") : "";
        // A constructor that throws never runs its destructor, so the process has to be stopped
        // here.
        stop();
        throw std::runtime_error("nginx did not start: " + log);
    }
}

NginxHost::~NginxHost() { stop(); }

// Does nothing when no process was started or it has already ended, so a second call is harmless.
void NginxHost::stop() {
    if (process_ && !process_->try_wait()) {
        process_->terminate();
        process_->wait();
    }
}

std::string NginxHost::url(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

}  // namespace vellora::testing
