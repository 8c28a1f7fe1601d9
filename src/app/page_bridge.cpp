/*
 * Passes JSON messages between the web pages and the dispatcher. A page's text enters through
 * on_message; a command goes on to the dispatcher and its outcome returns through answer, while
 * events come from emit or from a page's emitTo and meet in deliver_event. Whatever goes to a page
 * leaves through send, which runs a script in it or holds the message until the page is ready. The
 * page table has no lock, so emit and command outcomes are posted to the main thread before they
 * touch it.
 */
#include "app/page_bridge.hpp"

#include "app/embedded.hpp"
#include "app/main_thread.hpp"
#include "app/test_hooks.hpp"
#include "storage/log.hpp"

namespace vellora::app {
namespace {

constexpr std::size_t kMaxQueued = 5000;

}  // namespace

// The constants are declared ahead of the embedded script so that they exist when its body runs.
// Dumping them as JSON quotes and escapes them into valid script literals.
std::string bridge_script(const std::string& label, std::string_view frame) {
    const EmbeddedFile* bridge = find_file(own_files(), "bridge.js");
    std::string script = "const __VELLORA_LABEL__ = " + json(label).dump() + ";\n";
    script += "const __VELLORA_FRAME__ = " + json(std::string(frame)).dump() + ";\n";
    if (bridge) script += as_text(*bridge);
    return script;
}

// The owner is held weakly because GtkShell itself holds this bridge by shared_ptr; a strong
// pointer would keep both alive forever.
void PageBridge::attach(lib::Dispatcher* dispatcher, std::weak_ptr<void> owner) {
    dispatcher_ = dispatcher;
    owner_ = std::move(owner);
}

// Indexing creates the entry, and leaves an existing one untouched. Events and messages for a
// label without an entry are dropped.
void PageBridge::add_window(const std::string& label) { pages_[label]; }

void PageBridge::remove_window(const std::string& label) {
    if (auto it = pages_.find(label); it != pages_.end()) pages_.erase(it);
}

// The queue survives a new load, so waiting events reach the next page. Raising the number retires
// open commands: one asked by page 3 is dropped if its answer comes when the count is 4.
void PageBridge::page_started(const std::string& label) {
    auto it = pages_.find(label);
    if (it == pages_.end()) return;
    it->second.ready = false;
    ++it->second.page;
}

void PageBridge::send(const std::string& label, Page& p, const std::string& message, bool queue_until_ready) {
    if (queue_until_ready && !p.ready) {
        // A page that never loads must not hold every log line of the run.
        if (p.queued.size() >= kMaxQueued) p.queued.pop_front();
        // With 5000 waiting, the next message pushes out the oldest, and order is kept.
        p.queued.push_back(message);
        return;
    }
    // The message is pasted in as a script expression, so it must be valid JSON text; the page
    // receives an object, not a string.
    ports_.evaluate(label, "window.__velloraReceive(" + message + ");");
}

void PageBridge::emit(std::string_view target, std::string_view event, const ordered_json& payload) {
    std::string text;
    try {
        // Serialised on the calling thread, so the payload need not outlive the call. Invalid
        // UTF-8 is replaced instead of throwing.
        text = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (...) {
        return;
    }
    post_to_main([self = shared_from_this(), owner = owner_.lock(), target = std::string(target),
                  event = std::string(event), text = std::move(text)] { self->deliver_event(target, event, text); });
}

// The payload is already JSON and is spliced in unparsed: event "log" with payload 1 gives
// {"kind":"event","event":"log","payload":1}.
void PageBridge::deliver_event(std::string_view target, const std::string& event, const std::string& payload_json) {
    std::string message = R"({"kind":"event","event":)" + json(event).dump() + R"(,"payload":)" + payload_json + "}";
    if (target == "*") {
        for (auto& [label, p] : pages_) send(label, p, message, true);
    } else if (auto it = pages_.find(target); it != pages_.end()) {
        send(it->first, it->second, message, true);
    }
}

void PageBridge::answer(const std::string& label, std::uint64_t page, const json& id, bool ok,
                        const ordered_json& value, const std::string& error, ErrorKind error_kind) {
    auto it = pages_.find(label);
    if (it == pages_.end() || it->second.page != page) return;  // the page that asked is gone
    ordered_json message = {{"kind", "answer"}, {"id", id}, {"ok", ok}};
    if (ok) {
        message["value"] = value;
    } else {
        message["error"] = error;
        message["errKind"] = std::string(kind_name(error_kind));
    }
    // The page that asked has its bridge already: answers never wait.
    send(label, it->second, message.dump(-1, ' ', false, json::error_handler_t::replace), false);
}

void PageBridge::on_message(const std::string& label, const std::string& text) {
    auto found = pages_.find(label);
    if (found == pages_.end()) return;
    Page& w = found->second;
    json message;
    try {
        message = parse_json(text);
    } catch (const std::exception&) {
        return;
    }
    const std::string* kind = string_member(message, "kind");
    if (!kind) return;
    json id = message.value("id", json());

    if (*kind == "invoke") {
        const std::string* cmd = string_member(message, "cmd");
        json args = message.value("args", json::object());
        // Noted now, because the window may have loaded another page by the time the command
        // finishes.
        std::uint64_t page = w.page;
        if (!cmd || !dispatcher_) {
            answer(label, page, id, false, nullptr, cmd ? "the launcher is still starting" : "invalid command call");
            return;
        }
        dispatcher_->invoke(*cmd, std::move(args), label,
                            [self = shared_from_this(), owner = owner_.lock(), label, page, id](const commands::Answer& a) {
                                // The answer is copied into the posted work, which runs after this
                                // callback's reference may have ended.
                                post_to_main([self, owner, label, page, id, a] {
                                    self->answer(label, page, id, a.ok, a.value, a.error, a.error_kind);
                                });
                            });
    } else if (*kind == "emitTo") {
        const std::string* target = string_member(message, "label");
        const std::string* event = string_member(message, "event");
        if (!target || !event) return;
        auto payload = message.value("payload", json());
        deliver_event(*target, *event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
    } else if (*kind == "showDebugConsole") {
        std::uint64_t page = w.page;
        ports_.show_debug_console();
        answer(label, page, id, true, nullptr, "");
    } else if (*kind == "openUrl") {
        if (const std::string* url = string_member(message, "url")) ports_.open_url(*url);
    } else if (*kind == "ready") {
        // Must precede the loop: while ready is false, send would put each message back in the
        // queue and the loop would never end.
        w.ready = true;
        test_hooks::report("ready " + label);
        while (!w.queued.empty()) {
            std::string next = std::move(w.queued.front());
            w.queued.pop_front();
            send(label, w, next, true);
        }
    } else if (*kind == "blocked") {
        const std::string* directive = string_member(message, "directive");
        const std::string* address = string_member(message, "address");
        if (!directive || !address) return;
        log_debugf("[launcher.shell] window {} refused {} ({})", label, *address, *directive);
        test_hooks::report("blocked " + label + " " + *directive + " " + *address);
    } else if (*kind == "painted") {
        test_hooks::report("painted " + label);
    } else if (*kind == "report" && test_hooks::enabled()) {
        if (const std::string* line = string_member(message, "text")) test_hooks::report("page " + label + " " + *line);
    }
}

}  // namespace vellora::app
