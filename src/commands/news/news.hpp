#pragma once
// Commands of the news area.
#include "commands/command.hpp"

namespace vellora::commands::news {

ordered_json fetch_news(Call& call);
ordered_json fetch_assemblies(Call& call);

}  // namespace vellora::commands::news
