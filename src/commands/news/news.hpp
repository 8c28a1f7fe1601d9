#pragma once
// Commands of the news area.
#include "commands/command.hpp"

namespace vellora::commands::news {

ordered_json fetch_news(Call& call);
ordered_json fetch_assemblies(Call& call);
// The last catalogue that loaded, marked offline, or null when none was kept.
ordered_json load_cached_assemblies(Call& call);

}  // namespace vellora::commands::news
