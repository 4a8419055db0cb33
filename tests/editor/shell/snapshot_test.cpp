#include <gtest/gtest.h>

#include "platform/ui/ui_test_support.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

class EditorSnapshot : public ShellTest {};

// Pictures of the whole editor for a person to judge, in the build's test output.
TEST_F(EditorSnapshot, WholeEditorHostedAndStandalone) {
    for (bool hosted : {true, false}) {
        for (Size size : {Size{1280, 720}, Size{980, 720}, Size{600, 900}}) {
            build(hosted, size);
            const std::string name = std::string("editor-") + (hosted ? "hosted-" : "standalone-") +
                                     std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + ".png";
            EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name), 1)) << name;
        }
    }
}

} // namespace
