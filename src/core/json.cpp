/*
 * Writes JSON as text and parses it with a limit on nesting, reporting parse failures as Error of
 * kind manifest_invalid. Both parse functions share parse_limited, which feeds nlohmann's SAX
 * parser into a builder that counts open levels. The member helpers look up fields without
 * throwing on a missing key or a wrong type.
 */
#include "core/json.hpp"

#include "core/error.hpp"

namespace vellora {

std::string to_compact(const json& value) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
    // An indent of -1 puts everything on one line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string to_compact(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string to_pretty(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

// nlohmann's own document builder with a depth count in front of it. Its
// parser keeps its state on the heap, so refusing the level past the limit
// is all it takes to bound the whole value.
template <typename Json>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // The true lets the base builder throw on a syntax error, which parse_limited catches and
    // turns into an Error.
    explicit DepthLimitedBuilder(Json& root) : Base(root, true) {}

    // enter() runs first, so a level past the limit is never built, and the false result stops the
    // parser.
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_object() {
        // Leaving a level gives it back, so the count measures depth and not the number of
        // containers: [[],[]] reaches 2, not 3.
        --depth_;
        return Base::end_object();
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

    bool too_deep() const { return too_deep_; }

private:
    bool enter() {
        if (++depth_ <= kMaxJsonDepth) return true;
        too_deep_ = true;
        return false;
    }

    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

template <typename Json>
Json parse_limited(std::string_view text) {
    Json root;
    DepthLimitedBuilder<Json> builder(root);
    bool complete = false;
    try {
        complete = Json::sax_parse(text, &builder);
    } catch (const typename Json::exception& e) {
        throw Error(ErrorKind::manifest_invalid, e.what());
    }
    // Checked before completeness, because a refused level also leaves the parse incomplete and
    // would otherwise be reported as invalid JSON.
    if (builder.too_deep()) throw Error(ErrorKind::manifest_invalid, "JSON nested too deeply");
    if (!complete) throw Error(ErrorKind::manifest_invalid, "invalid JSON");
    return root;
}

}  // namespace

json parse_json(std::string_view text) { return parse_limited<json>(text); }

ordered_json parse_ordered_json(std::string_view text) { return parse_limited<ordered_json>(text); }

// Goes through text, so the keys come out in the order json stores them, which is sorted, not the
// order of the original document. A value nested past the limit throws here.
ordered_json to_ordered(const json& value) { return parse_ordered_json(to_compact(value)); }

// The pointer refers into the object, so it is valid only while that object lives and the member
// is not removed.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* string_member(const json& object, const char* key) {
    auto* value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

}  // namespace vellora
