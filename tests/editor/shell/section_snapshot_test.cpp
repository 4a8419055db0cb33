/*
 * Renders each chosen section at a wide and a compact size and writes the pictures to files. The
 * test fails only if a picture cannot be written; nothing compares the contents.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui_test_support.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

class SectionSnapshot : public ShellTest {};

// Pictures of the Sequencer and Kit sections and both Patterns sub-tabs for a person to judge.
TEST_F(SectionSnapshot, SectionsAtTwoSizes) {
    using Section = OrvekView::Section;
    using PatternSection = OrvekView::PatternSection;
    struct Shot {
        const char* name;
        Section section;
        PatternSection patterns;
    } shots[] = {
        {"sequencer", Section::sequencer, PatternSection::library},
        {"kit", Section::kit, PatternSection::library},
        {"patterns-library", Section::patterns, PatternSection::library},
        {"patterns-slots", Section::patterns, PatternSection::slots},
    };
    for (Size size : {Size{1280, 720}, Size{600, 900}}) {
        for (const Shot& shot : shots) {
            // Building afresh for each shot keeps the state of one picture out of the next.
            build(false, size);
            state().section = shot.section;
            state().patternSection = shot.patterns;
            host->update();
            // The size is part of the name, as in section-kit-600x900.png, so the two sizes do not
            // overwrite each other.
            const std::string name = std::string("section-") + shot.name + "-" + std::to_string(int(size.width)) + "x" +
                                     std::to_string(int(size.height)) + ".png";
            EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name), 1)) << name;
        }
    }
}

} // namespace
