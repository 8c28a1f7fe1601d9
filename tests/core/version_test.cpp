// The version is set once, in CMakeLists.txt; the UI's package repeats it and
// must say the same.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/version.hpp"
#include "support/sandbox.hpp"

namespace vellora {
namespace {

TEST(ProductVersion, UiPackageSaysTheProjectVersion) {
    const std::string path = std::string(VELLORA_SOURCE_DIR) + "/ui/package.json";
    const json package = parse_json(testing::read_file(path));
    ASSERT_TRUE(package.contains("version") && package["version"].is_string()) << path << " has no version";
    EXPECT_EQ(package["version"].get<std::string>(), kVersion)
        << path << " and the project() line of CMakeLists.txt name different versions";
}

}  // namespace
}  // namespace vellora
