#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/ui/text.h"

using namespace orvek::ui;

namespace {

// Text offered a width breaks between words; a word wider than its line is cut there with an
// ellipsis and ends the text, never split inside (and hyphenated).
TEST(TextWrap, BreaksBetweenWordsAndCutsAWordThatDoesNotFit) {
    const Font font = Font::system(14, FontWeight::semibold);
    const double line = measureText({"Voltage", font}).height;
    const double voltage = measureText({"Voltage", font}).width;
    struct Case {
        const char* text;
        double width;
        int lineLimit;
        int lines;
    } cases[] = {
        {"Voltage Kit", voltage + 2, 2, 2},   // both words fit a line each
        {"Voltage Kit", voltage - 13, 2, 1},  // the first word does not fit: cut on line one
        {"Voltage Kit", voltage - 13, 0, 1},  // also without a line limit
        {"Kit Voltage", voltage - 13, 0, 2},  // the second line is cut
        {"Kit Voltage", voltage - 13, 1, 1},
        {"Sub Drop Kit", 1000, 0, 1},
    };
    for (const Case& c : cases) {
        const Size size = measureText({c.text, font, c.width, c.lineLimit});
        EXPECT_NEAR(size.height, c.lines * line, 0.5 * line) << c.text << " in " << c.width << ", " << c.lineLimit;
        EXPECT_LE(size.width, c.width) << c.text;
    }
}

} // namespace
