// The package's desktop entry registers the vellora: scheme on Linux.
#include "app/play_links.hpp"

namespace vellora::app {

void register_link_scheme() {}

void unregister_link_scheme() {}

}  // namespace vellora::app
