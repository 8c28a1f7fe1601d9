// vellora-cli: the launcher's core without a window, for operators' scripts
// and black-box tests.
//
//   vellora-cli --version
//   vellora-cli invoke COMMAND [ARGS_JSON] [--events PATH]
//   vellora-cli serve
//   vellora-cli doctor [--json] [--no-bundle]
//
// Standard output carries only the protocol; logs go to standard error and
// launcher.log exactly as in the desktop program.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "cli/doctor.hpp"
#include "cli/headless_shell.hpp"
#include "core/error.hpp"
#include "lib/dispatcher.hpp"
#include "lib/startup.hpp"
#include "storage/log.hpp"

namespace {

using namespace vellora;

constexpr const char* kUsage =
    "usage: vellora-cli --version\n"
    "       vellora-cli invoke COMMAND [ARGS_JSON] [--events PATH]\n"
    "       vellora-cli serve\n"
    "       vellora-cli doctor [--json] [--no-bundle]\n";

// Writes whole lines to a stream, one writer at a time.
class LineWriter {
public:
    explicit LineWriter(std::FILE* out) : out_(out) {}
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fputs(line.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }

private:
    std::mutex mutex_;
    std::FILE* out_;
};

[[noreturn]] void finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached workers (presence, game readers) may still run: leave without
    // running static destructors under them.
    std::_Exit(code);
}

ordered_json answer_line(const commands::Answer& answer) {
    ordered_json line = ordered_json::object();
    if (answer.ok) {
        line["ok"] = answer.value;
    } else {
        line["err"] = answer.error;
    }
    return line;
}

int run_invoke(const std::vector<std::string>& args) {
    std::string command;
    std::string args_text = "{}";
    std::string events_path;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--events") {
            if (i + 1 >= args.size()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            events_path = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    command = positional[0];
    if (positional.size() == 2) args_text = positional[1];
    json parsed;
    try {
        parsed = json::parse(args_text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ARGS_JSON is not valid JSON: %s\n", e.what());
        return 2;
    }
    if (!parsed.is_object()) {
        std::fputs("ARGS_JSON must be a JSON object\n", stderr);
        return 2;
    }

    std::unique_ptr<std::ofstream> events;
    std::mutex events_mutex;
    if (!events_path.empty()) {
        events = std::make_unique<std::ofstream>(events_path, std::ios::app);
        if (!*events) {
            std::fprintf(stderr, "cannot open events file %s\n", events_path.c_str());
            return 2;
        }
    }
    auto shell = std::make_shared<cli::HeadlessShell>([&](const std::string& line) {
        if (!events) return;
        std::lock_guard lock(events_mutex);
        *events << line << '\n';
        events->flush();
    });
    auto state = lib::start_core(shell);
    set_log_emitter(shell);
    TaskPool pool(lib::async_worker_count());
    lib::Dispatcher dispatcher(*state, pool);

    std::mutex done_mutex;
    std::condition_variable done_cv;
    std::optional<commands::Answer> result;
    dispatcher.invoke(command, parsed, shell::kMainWindow, [&](const commands::Answer& answer) {
        std::lock_guard lock(done_mutex);
        result = answer;
        done_cv.notify_all();
    });
    {
        std::unique_lock lock(done_mutex);
        done_cv.wait(lock, [&] { return result.has_value(); });
    }
    std::string line = to_compact(answer_line(*result));
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    return result->ok ? 0 : 1;
}

int run_serve() {
    LineWriter out(stdout);
    auto shell = std::make_shared<cli::HeadlessShell>([&](const std::string& line) { out.write(line); });
    auto state = lib::start_core(shell);
    set_log_emitter(shell);
    TaskPool pool(lib::async_worker_count());
    lib::Dispatcher dispatcher(*state, pool);

    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        json request;
        json id = nullptr;
        try {
            request = json::parse(text);
        } catch (const std::exception& e) {
            out.write(to_compact(ordered_json{{"id", nullptr}, {"err", std::string("invalid request: ") + e.what()}}));
            continue;
        }
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            if (request.is_object() && request.contains("id")) id = request["id"];
            ordered_json line = ordered_json::object();
            line["id"] = ordered_json::parse(id.dump());
            line["err"] = "invalid request: expected {\"id\":ID,\"cmd\":\"NAME\",\"args\":{...}}";
            out.write(to_compact(line));
            continue;
        }
        id = request.value("id", json(nullptr));
        json args = request.value("args", json::object());
        auto id_text = id.dump();
        dispatcher.invoke(request["cmd"].get<std::string>(), std::move(args), shell::kMainWindow,
                          [&out, id_text](const commands::Answer& answer) {
                              ordered_json line = ordered_json::object();
                              line["id"] = ordered_json::parse(id_text);
                              if (answer.ok) {
                                  line["ok"] = answer.value;
                              } else {
                                  line["err"] = answer.error;
                              }
                              out.write(to_compact(line));
                          });
    }
    pool.wait_idle();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        finish(2);
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::puts(vellora::state::kAppVersion);
        finish(0);
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        finish(0);
    }
    if (args[0] == "invoke") finish(run_invoke({args.begin() + 1, args.end()}));
    if (args[0] == "serve") finish(run_serve());
    if (args[0] == "doctor") finish(cli::run_doctor({args.begin() + 1, args.end()}));
    std::fputs(kUsage, stderr);
    finish(2);
}
