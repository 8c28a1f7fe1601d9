#pragma once
// The app's own URI scheme: vellora://app/<path> serves the embedded UI from
// memory. Only pages of this scheme may use the bridge or be navigated to.
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/ui_files.hpp"

namespace vellora::app {

inline constexpr const char* kScheme = "vellora";
inline constexpr const char* kEntryUrl = "vellora://app/index.html";

// Registers the scheme (as secure and CORS-enabled, so module scripts load)
// on the web context.
void register_app_scheme(WebKitWebContext* context);

// True for an address of the app's own pages.
bool is_app_url(std::string_view url);

}  // namespace vellora::app
