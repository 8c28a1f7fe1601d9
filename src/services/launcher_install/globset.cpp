/*
 * Turns glob patterns into one shared table of NFA states and runs a path through all of them at
 * once. Adding a pattern decodes it to code points, parses it into a tree and compiles that tree
 * from its end to its start, so each piece is built knowing the index of its successor. Every
 * pattern appends to the same table and leaves its own start index. Matching seeds a set of live
 * states from those starts, advances it one code point at a time, and succeeds if an accepting
 * state is live after the last one.
 */
#include "services/launcher_install/globset.hpp"

#include <variant>

#include "core/error.hpp"

namespace vellora::services::launcher_install {
namespace {

// Decodes UTF-8; a byte that starts no valid sequence stands for itself in
// the U+DC80.. range so that it still counts as one character.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    // One byte yields at most one code point, so this is enough for the whole result.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or a lead
        // no sequence has. The bounds check that follows keeps a sequence cut off at the end from
        // being read past the text.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        bool ok = len > 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (!ok) {
            // Only the one byte is consumed, so decoding resumes at the very next byte. For
            // example, 0xff becomes U+DCFF.
            out.push_back(0xdc00 + b);
            ++i;
            continue;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
        // Each continuation byte adds six bits: 0xc3 0xa9 starts as 0x03 and becomes (0x03 << 6) |
        // 0x29 = U+00E9.
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        out.push_back(c);
        i += len;
    }
    return out;
}

// The parsed form of a pattern, compiled right to left into the NFA.
struct Node;
using Seq = std::vector<Node>;
struct Lit { char32_t c; };
struct AnyChar {};
struct Star {};
// An index into the whole set's class table, not into this pattern's own classes.
struct ClassRef { std::uint32_t index; };
struct Alt { std::vector<Seq> choices; };
struct Optional { Seq body; };
struct Node {
    std::variant<Lit, AnyChar, Star, ClassRef, Alt, Optional> v;
};

// Recursive descent over the decoded pattern, with i_ as the shared cursor. Both references must
// outlive the parser; classes are appended to the caller's vector as they are met.
class Parser {
public:
    Parser(const std::u32string& p, std::vector<GlobSet::CharClass>& classes) : p_(p), classes_(classes) {}

    Seq parse() {
        // Outside a group ',' and '}' are literals, so this call runs to the end of the pattern
        // and leaves nothing unread.
        Seq seq = parse_seq(false);
        return seq;
    }

private:
    Seq parse_seq(bool in_alt) {
        Seq seq;
        while (i_ < p_.size()) {
            char32_t c = p_[i_];
            // The delimiter stays unread: parse_alt looks at it to tell another choice from the
            // end of the group.
            if (in_alt && (c == ',' || c == '}')) break;
            if (c == '*') {
                parse_stars(seq);
            } else if (c == '?') {
                seq.push_back({AnyChar{}});
                ++i_;
            } else if (c == '[') {
                seq.push_back({parse_class()});
            } else if (c == '{') {
                seq.push_back({parse_alt()});
            } else {
                seq.push_back({Lit{c}});
                ++i_;
            }
        }
        return seq;
    }

    void parse_stars(Seq& seq) {
        std::size_t start = i_;
        while (i_ < p_.size() && p_[i_] == '*') ++i_;
        std::size_t count = i_ - start;
        bool component_start = start == 0 || p_[start - 1] == '/';
        bool followed_by_slash = i_ < p_.size() && p_[i_] == '/';
        if (count == 2 && component_start && followed_by_slash) {
            // "**/": zero or more whole folders.
            ++i_;
            seq.push_back({Optional{Seq{Node{Star{}}, Node{Lit{'/'}}}}});
            return;
        }
        // "*" already crosses "/", so a trailing "/**" (and any other run of
        // stars) is one star.
        if (seq.empty() || !std::holds_alternative<Star>(seq.back().v)) seq.push_back({Star{}});
    }

    ClassRef parse_class() {
        ++i_;  // '['
        GlobSet::CharClass cls;
        if (i_ < p_.size() && (p_[i_] == '!' || p_[i_] == '^')) {
            cls.negated = true;
            ++i_;
        }
        // A ']' right after the opening (or after the negation) is a member, so "[]a]" holds ']'
        // and 'a'.
        bool first = true;
        while (true) {
            if (i_ >= p_.size()) throw Error("unclosed character class; missing ']'");
            char32_t c = p_[i_];
            if (c == ']' && !first) {
                ++i_;
                break;
            }
            first = false;
            ++i_;
            // A '-' makes a range only with an end after it that is not ']': "[a-z]" gives the
            // range a to z, "[a-]" the two single members 'a' and '-'.
            if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']') {
                char32_t hi = p_[i_ + 1];
                if (hi < c) throw Error("invalid range; the start of a range is after its end");
                cls.ranges.emplace_back(c, hi);
                i_ += 2;
            } else {
                cls.ranges.emplace_back(c, c);
            }
        }
        classes_.push_back(std::move(cls));
        return ClassRef{static_cast<std::uint32_t>(classes_.size() - 1)};
    }

    Alt parse_alt() {
        // Groups nest by recursion; a manifest must not be able to exhaust the stack.
        if (++alt_depth_ > kMaxAltDepth) throw Error("alternate groups nested too deeply");
        ++i_;  // '{'
        Alt alt;
        while (true) {
            // An empty choice is kept as an empty sequence, so "a{b,}" matches both "ab" and "a".
            alt.choices.push_back(parse_seq(true));
            if (i_ >= p_.size()) throw Error("unclosed alternate group; missing '}'");
            if (p_[i_] == ',') {
                ++i_;
                continue;
            }
            ++i_;  // '}'
            break;
        }
        --alt_depth_;
        return alt;
    }

    // Also bounds the compiler's recursion, which follows the same nesting.
    static constexpr int kMaxAltDepth = 32;

    const std::u32string& p_;
    std::vector<GlobSet::CharClass>& classes_;
    std::size_t i_ = 0;
    int alt_depth_ = 0;
};

// Appends states to the caller's table and returns entry indices. States refer to each other by
// index because the vector may reallocate while it grows.
class Compiler {
public:
    explicit Compiler(std::vector<GlobSet::State>& states) : states_(states) {}

    // Walks backwards so that each node gets its successor's entry. In an empty table with Match
    // at 0, "ab" puts 'b' at 1 (out 0) and 'a' at 2 (out 1), and 2 is returned. An empty sequence
    // returns `next` itself.
    std::uint32_t seq(const Seq& s, std::uint32_t next) {
        for (auto it = s.rbegin(); it != s.rend(); ++it) next = node(*it, next);
        return next;
    }

    std::uint32_t match() { return push({.kind = GlobSet::State::Match}); }

private:
    std::uint32_t push(GlobSet::State s) {
        states_.push_back(s);
        return static_cast<std::uint32_t>(states_.size() - 1);
    }

    std::uint32_t node(const Node& n, std::uint32_t next) {
        using S = GlobSet::State;
        if (auto* lit = std::get_if<Lit>(&n.v)) return push({.kind = S::Char, .ch = lit->c, .out = next});
        if (std::holds_alternative<AnyChar>(n.v)) return push({.kind = S::Any, .out = next});
        if (auto* cls = std::get_if<ClassRef>(&n.v)) return push({.kind = S::Class, .out = next, .class_index = cls->index});
        if (std::holds_alternative<Star>(n.v)) {
            // The loop needs both indices, so the split is pushed first and its `out` is filled in
            // once the Any state exists. Leaving through `out2` at once is the empty run.
            std::uint32_t split = push({.kind = S::Split, .out = 0, .out2 = next});
            std::uint32_t any = push({.kind = S::Any, .out = split});
            states_[split].out = any;
            return split;
        }
        if (auto* alt = std::get_if<Alt>(&n.v)) {
            // Folds the choices from the last to the first: "{a,b,c}" becomes split(a, split(b,
            // c)), each branch continuing at the same `next`. The parser stores at least one
            // choice, so back() is valid.
            std::uint32_t start = seq(alt->choices.back(), next);
            for (auto it = alt->choices.rbegin() + 1; it != alt->choices.rend(); ++it) {
                std::uint32_t branch = seq(*it, next);
                start = push({.kind = S::Split, .out = branch, .out2 = start});
            }
            return start;
        }
        const auto& opt = std::get<Optional>(n.v);
        std::uint32_t body = seq(opt.body, next);
        return push({.kind = S::Split, .out = body, .out2 = next});
    }

    std::vector<GlobSet::State>& states_;
};

// A set of NFA states with O(1) membership, reused across steps.
struct StateSet {
    std::vector<std::uint32_t> list;
    // A state is a member when its mark equals the current generation, so clear() need not touch
    // this array.
    std::vector<std::uint32_t> mark;
    std::uint32_t generation = 0;

    // Marks and generation both start at 0, so clear() must run before the first insert; otherwise
    // every state would count as present already.
    explicit StateSet(std::size_t n) : mark(n, 0) {}
    void clear() {
        list.clear();
        ++generation;
    }
    bool insert(std::uint32_t s) {
        if (mark[s] == generation) return false;
        mark[s] = generation;
        list.push_back(s);
        return true;
    }
};

// Adds `start` and whatever it reaches through Split states without consuming a character. A state
// already in the set is not expanded again, which bounds the work of a step by the table size.
// `stack` is scratch space, passed in to reuse its memory.
void add_closure(const std::vector<GlobSet::State>& states, StateSet& set, std::uint32_t start,
                 std::vector<std::uint32_t>& stack) {
    stack.clear();
    stack.push_back(start);
    while (!stack.empty()) {
        std::uint32_t s = stack.back();
        stack.pop_back();
        if (!set.insert(s)) continue;
        if (states[s].kind == GlobSet::State::Split) {
            stack.push_back(states[s].out2);
            stack.push_back(states[s].out);
        }
    }
}

}  // namespace

bool GlobSet::CharClass::contains(char32_t c) const {
    bool in = false;
    for (const auto& [lo, hi] : ranges) {
        if (c >= lo && c <= hi) {
            in = true;
            break;
        }
    }
    // Negation applies to the class as a whole, so "[!a]" accepts '/' too.
    return in != negated;
}

void GlobSet::add(std::string_view pattern) {
    std::u32string p = decode_utf8(pattern);
    // A copy, like the states below: the parser may have added classes before it meets the error
    // that makes it throw.
    std::vector<CharClass> classes = classes_;
    Parser parser(p, classes);
    Seq seq = parser.parse();
    // Compile into a copy so that a failing pattern leaves the set unchanged.
    std::vector<State> states = states_;
    Compiler compiler(states);
    std::uint32_t end = compiler.match();
    std::uint32_t start = compiler.seq(seq, end);
    states_ = std::move(states);
    classes_ = std::move(classes);
    starts_.push_back(start);
}

bool GlobSet::matches(std::string_view path) const {
    if (starts_.empty()) return false;
    std::u32string text = decode_utf8(path);
    StateSet current(states_.size());
    StateSet next(states_.size());
    std::vector<std::uint32_t> stack;
    current.clear();
    for (auto s : starts_) add_closure(states_, current, s, stack);
    for (char32_t c : text) {
        next.clear();
        for (std::uint32_t s : current.list) {
            const State& st = states_[s];
            bool step = st.kind == State::Any || (st.kind == State::Char && st.ch == c) ||
                        (st.kind == State::Class && classes_[st.class_index].contains(c));
            // Split and Match states in the list consume nothing, so a Match reached before the
            // end of the path simply drops out.
            if (step) add_closure(states_, next, st.out, stack);
        }
        std::swap(current, next);
        if (current.list.empty()) return false;
    }
    // For an empty path the loop above never ran, and this looks at the start states alone: "*"
    // matches, "?" does not.
    for (std::uint32_t s : current.list) {
        if (states_[s].kind == State::Match) return true;
    }
    return false;
}

}  // namespace vellora::services::launcher_install
