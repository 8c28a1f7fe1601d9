/*
 * Answers the figure in MB that the memory service derives from the total physical memory.
 */
#include "commands/settings/settings.hpp"
#include "platform/memory.hpp"
#include "services/system/memory.hpp"

namespace vellora::commands::settings {

ordered_json get_system_memory_mb(Call&) {
    return services::system::memory_mb_from_total(platform::total_physical_memory());
}

}  // namespace vellora::commands::settings
