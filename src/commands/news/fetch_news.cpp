/*
 * Answers the news that the api service fetches with the shared client and endpoints.
 */
#include "commands/news/news.hpp"
#include "services/api/catalogue.hpp"

namespace vellora::commands::news {

ordered_json fetch_news(Call& call) {
    return result(services::api::fetch_news(*call.state.client, call.state.endpoints));
}

}  // namespace vellora::commands::news
