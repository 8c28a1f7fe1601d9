#include "commands/news/news.hpp"
#include "services/api/catalogue.hpp"

namespace vellora::commands::news {

ordered_json fetch_assemblies(Call& call) { return result(services::api::fetch_assemblies(call.state)); }

}  // namespace vellora::commands::news
