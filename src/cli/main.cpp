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
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/windows_text.hpp"
#else
#include <unistd.h>
#endif

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/doctor.hpp"
#include "cli/headless_shell.hpp"
#include "cli/stop_signals.hpp"
#include "config/env.hpp"
#include "core/error.hpp"
#include "core/version.hpp"
#include "lib/core.hpp"
#include "storage/log.hpp"

namespace {

using namespace vellora;

constexpr const char* kUsage =
    "usage: vellora-cli --version\n"
    "       vellora-cli invoke COMMAND [ARGS_JSON] [--events PATH]\n"
    "       vellora-cli serve\n"
    "       vellora-cli doctor [--json] [--no-bundle]\n";

// Writes whole lines to a stream, one writer at a time. Shared by everything
// that may write (the shell, answers from pool threads); once closed, later
// lines are dropped, so the process never ends in the middle of one.
class LineWriter {
public:
    explicit LineWriter(std::FILE* out) : out_(out) {}
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (!out_) return;
        std::fputs(line.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    void close() {
        std::lock_guard lock(mutex_);
        out_ = nullptr;
    }

private:
    std::mutex mutex_;
    std::FILE* out_;
};

// The events file of `invoke`, owned by the shell's sink.
class EventsFile {
public:
    explicit EventsFile(const std::string& path) : out_(path, std::ios::app) {}
    bool is_open() const { return static_cast<bool>(out_); }
    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        out_ << line << '\n';
        out_.flush();
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
    bool closed_ = false;
};

// `invoke` waits for its single answer here; shared with the reply.
struct SingleAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<commands::Answer> answer;
};

// The CLI waits for commands before it shuts down, never during: `invoke`
// has had its answer and `serve` every answer at the end of its input, so
// shutting down (with no time to finish) only cancels what is left (work a
// command left behind, or everything when a stop signal came).

[[noreturn]] void finish(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached threads (a game's readers and waiter, commands let go at
    // shutdown) may still run; they own what they touch, and leaving without
    // static destructors keeps it that way.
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

// `serve`'s line: {"id":id,"ok":value} or {"id":id,"err":text,"errKind":kind}.
ordered_json serve_line(ordered_json id, const commands::Answer& answer) {
    ordered_json line = ordered_json::object();
    line["id"] = std::move(id);
    line.update(answer_line(answer));
    if (!answer.ok) line["errKind"] = std::string(kind_name(answer.error_kind));
    return line;
}

// `serve`'s line for a request it could not read.
ordered_json invalid_request_line(const json& id, const std::string& text) {
    return serve_line(to_ordered(id), {.ok = false, .value = nullptr, .error = "invalid request: " + text});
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
        parsed = parse_json(args_text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ARGS_JSON is not valid JSON: %s\n", e.what());
        return 2;
    }
    if (!parsed.is_object()) {
        std::fputs("ARGS_JSON must be a JSON object\n", stderr);
        return 2;
    }

    std::shared_ptr<EventsFile> events;
    if (!events_path.empty()) {
        events = std::make_shared<EventsFile>(events_path);
        if (!events->is_open()) {
            std::fprintf(stderr, "cannot open events file %s\n", events_path.c_str());
            return 2;
        }
    }
    // Without --events nobody reads the events: they are not even written out.
    cli::HeadlessShell::LineSink sink;
    if (events) sink = [events](const std::string& line) { events->write(line); };
    auto shell = std::make_shared<cli::HeadlessShell>(std::move(sink));
    lib::Core core(shell);
    set_log_emitter(shell);

    auto single = std::make_shared<SingleAnswer>();
    core.dispatcher().invoke(command, parsed, shell::kMainWindow, [single](const commands::Answer& answer) {
        std::lock_guard lock(single->mutex);
        single->answer = answer;
        single->ready.notify_all();
    });
    commands::Answer result;
    {
        std::unique_lock lock(single->mutex);
        single->ready.wait(lock, [&] { return single->answer.has_value(); });
        result = *single->answer;
    }
    std::string line = to_compact(answer_line(result));
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    core.shut_down();
    if (events) events->close();
    return result.ok ? 0 : 1;
}

// Ends in one of two ways, each with every answer written first: at the
// end of input, once every command read has answered (each ends by its own
// time-outs and stall limits), with 0; on SIGINT or SIGTERM, once the
// commands under way are cancelled (they answer "cancelled"), with 128 plus
// the signal's number. A game it started keeps running.
[[noreturn]] void run_serve() {
    // Before any thread starts, so that only the watcher below takes them.
    cli::catch_stop_signals();
    auto out = std::make_shared<LineWriter>(stdout);
    auto shell = std::make_shared<cli::HeadlessShell>([out](const std::string& line) { out->write(line); });
    lib::Core core(shell);
    set_log_emitter(shell);
    // Held by whichever of the two ends the process, until it has.
    std::mutex ending;
    std::thread([&] {
        const int signal = cli::wait_for_stop_signal();
        std::lock_guard lock(ending);
        log_debugf("[launcher.cli] stop signal {}: cancelling the commands under way", signal);
        core.shut_down();
        out->close();
        finish(128 + signal);
    }).detach();

    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        json request;
        json id = nullptr;
        try {
            request = parse_json(text);
        } catch (const std::exception& e) {
            out->write(to_compact(invalid_request_line(nullptr, e.what())));
            continue;
        }
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            if (request.is_object() && request.contains("id")) id = request["id"];
            out->write(to_compact(invalid_request_line(id, "expected {\"id\":ID,\"cmd\":\"NAME\",\"args\":{...}}")));
            continue;
        }
        id = request.value("id", json(nullptr));
        json args = request.value("args", json::object());
        auto id_text = id.dump();
        core.dispatcher().invoke(request["cmd"].get<std::string>(), std::move(args), shell::kMainWindow,
                          [out, id_text](const commands::Answer& answer) {
                              out->write(to_compact(serve_line(parse_ordered_json(id_text), answer)));
                          });
    }
    core.wait_idle();
    std::lock_guard lock(ending);
    core.shut_down();
    out->close();
    finish(0);
}

// The arguments as UTF-8. On Windows `argv` is in the ANSI code page, which
// cannot hold every name or JSON text: they are read again as UTF-16.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> out;
        try {
            for (int i = 1; i < count; ++i) out.push_back(vellora::platform::narrow(wide[i]));
        } catch (const std::exception&) {
            out.clear();
        }
        ::LocalFree(wide);
        if (static_cast<int>(out.size()) == count - 1) return out;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The protocol's lines end in "\n", not the console's "\r\n".
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    // Before anything reads configuration.
    vellora::config::load_env_files();
    std::vector<std::string> args = arguments(argc, argv);
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        finish(2);
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::puts(vellora::kVersion);
        finish(0);
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        finish(0);
    }
    if (args[0] == "invoke") finish(run_invoke({args.begin() + 1, args.end()}));
    if (args[0] == "serve") run_serve();
    if (args[0] == "doctor") finish(cli::run_doctor({args.begin() + 1, args.end()}));
    std::fputs(kUsage, stderr);
    finish(2);
}
