#pragma once
// What `vellora-pack check` reports: one finding per problem, an error for
// anything that makes an install fail or installs the wrong bytes, a warning
// for what works but is likely a mistake.
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vellora::pack {

enum class Level { Error, Warning };

struct Finding {
    Level level;
    std::string where;  // the entry's path, an address, or "manifest"
    std::string message;
};

class Findings {
public:
    void error(std::string where, std::string message) {
        list_.push_back({Level::Error, std::move(where), std::move(message)});
    }
    void warning(std::string where, std::string message) {
        list_.push_back({Level::Warning, std::move(where), std::move(message)});
    }
    void add(Finding finding) { list_.push_back(std::move(finding)); }

    const std::vector<Finding>& list() const { return list_; }
    std::size_t count(Level level) const;

    // One line per finding ("error    /mods/a.jar: ...") and a count.
    std::string pretty() const;
    ordered_json to_json() const;

private:
    std::vector<Finding> list_;
};

}  // namespace vellora::pack
