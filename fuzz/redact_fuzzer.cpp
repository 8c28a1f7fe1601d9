// The redactor of the diagnostic bundle, over text a game or a server put
// into the log. Input: any bytes. A known value never survives, whatever
// surrounds it; the text keeps its lines (one output line per input line).
#include <algorithm>
#include <string>
#include <string_view>

#include "services/diagnostics/redact.hpp"
#include "support/fuzz_support.hpp"

namespace {

using vellora::services::diagnostics::Redactor;

constexpr std::string_view kKnown = "tok-Kn0wn";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Redactor redactor = [] {
        Redactor r;
        r.add_secret(std::string(kKnown));
        return r;
    }();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = redactor.text(text);
    vellora::fuzz::expect(out.find(kKnown) == std::string::npos, "a known value survived", out);
    vellora::fuzz::expect(std::count(out.begin(), out.end(), '\n') == std::count(text.begin(), text.end(), '\n'),
                          "the line count changed", out);
    return 0;
}
