// Commands whose area is still being built answer a clear error.
#include "commands/news/news.hpp"
#include "commands/not_implemented.hpp"

namespace vellora::commands::news {

ordered_json fetch_news(Call& call) { not_implemented(call.command); }
ordered_json fetch_assemblies(Call& call) { not_implemented(call.command); }

}  // namespace vellora::commands::news
