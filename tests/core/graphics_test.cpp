// Whether pages are drawn without a GPU: from the render nodes a folder
// holds and the variable that forces software GL.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics.hpp"
#include "support/sandbox.hpp"

namespace vellora::testing {
namespace {

struct GraphicsCase {
    const char* name;
    std::vector<std::string> nodes;  // files in the devices folder; none: no folder
    std::optional<std::string> forced;
    bool software;
};

const GraphicsCase kGraphicsCases[] = {
    {"no devices folder", {}, std::nullopt, true},
    {"a card without a render node", {"card0"}, std::nullopt, true},
    {"a render node", {"card0", "renderD128"}, std::nullopt, false},
    {"software forced", {"renderD128"}, "1", true},
    {"software not forced", {"renderD128"}, "0", false},
    {"forced but empty", {"renderD128"}, "", false},
};

TEST(GraphicsTest, SoftwareRenderingFollowsTheRenderNodesAndTheVariable) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has a display driver";
#endif
    for (const auto& c : kGraphicsCases) {
        TempDir dir;
        for (const auto& node : c.nodes) dir.write("dri/" + node, "");
        EnvGuard forced("LIBGL_ALWAYS_SOFTWARE", c.forced);
        EXPECT_EQ(platform::renders_in_software(dir.path() / "dri"), c.software) << c.name;
    }
}

}  // namespace
}  // namespace vellora::testing
