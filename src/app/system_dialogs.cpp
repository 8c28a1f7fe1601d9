#include "app/system_dialogs.hpp"

#include "app/test_hooks.hpp"
#include "core/strings.hpp"

namespace vellora::app {

bool is_external_url(std::string_view url) {
    std::string head = to_lower_ascii(url.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

void show_uri(NativeWindow parent, const std::string& url) {
    // A test run must never start the machine's browser: it hears of the link instead.
    if (test_hooks::enabled()) {
        test_hooks::report("open " + url);
        return;
    }
    open_with_system(parent, url);
}

}  // namespace vellora::app
