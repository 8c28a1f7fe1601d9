#pragma once
// One command call: the shared state, the calling window and the JSON
// arguments. Handlers read their arguments through `arg`, which fails naming
// the command and the argument before the handler does any work.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"
#include "models/fields.hpp"
#include "state/app_state.hpp"

namespace vellora::commands {

enum class Mode { Sync, Async };

class Call {
public:
    Call(state::AppState& state, std::string_view command, std::string window, const json& args)
        : state(state), command(command), window(std::move(window)), args_(args) {}

    state::AppState& state;
    const std::string_view command;
    const std::string window;  // label of the calling window

    // A required argument; missing or unreadable: "invalid args `key` for
    // command `name`: ..." and the handler does not run.
    template <typename T>
    T arg(const char* key) const {
        const json* value = find(key);
        if (!value || value->is_null()) throw argument_error(key, fmt::format("missing required key {}", key));
        return decode<T>(key, *value);
    }

    // An optional argument: missing or null gives nullopt.
    template <typename T>
    std::optional<T> optional_arg(const char* key) const {
        const json* value = find(key);
        if (!value || value->is_null()) return std::nullopt;
        return decode<T>(key, *value);
    }

    // "invalid args `key` for command `name`: {reason}": for a value of the
    // right type that the handler refuses.
    Error argument_error(const char* key, const std::string& reason) const;

private:
    const json* find(const char* key) const { return member(args_, key); }

    template <typename T>
    T decode(const char* key, const json& value) const {
        std::optional<T> out;
        try {
            out = models::FieldCodec<T>::decode(value);
        } catch (const std::exception& e) {
            throw argument_error(key, outer_message(e));
        }
        if (!out) throw argument_error(key, fmt::format("invalid type: expected {}", models::FieldCodec<T>::name));
        return std::move(*out);
    }

    const json& args_;
};

using Handler = ordered_json (*)(Call& call);

struct CommandSpec {
    std::string_view name;
    Mode mode;
    Handler handler;
};

// Result of any command as the UI sees it: a value, or an error text and
// the error's kind.
struct Answer {
    bool ok = false;
    ordered_json value;
    std::string error;
    ErrorKind error_kind = ErrorKind::internal;
};

// The failed answer for `e`: its outermost message, or the stall beneath it
// (which says what happened better than any context around it), and its kind.
Answer failure(const std::exception& e);

// Converts a record to the JSON answer of a command.
template <typename R>
ordered_json result(const R& record) {
    return models::FieldCodec<R>::encode(record);
}
inline ordered_json nothing() { return ordered_json(nullptr); }

}  // namespace vellora::commands
