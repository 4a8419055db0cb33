/*
 * Stacks a title and three effect rows, and keeps one index as panel state. Each row learns from
 * that index whether it is open, and its callback stores a new index, so opening one closes
 * another.
 */
#include "editor/panels/orvek_effects.h"

#include <vector>

#include "editor/panels/orvek_effect_row.h"
#include "editor/widgets/palette.h"

using namespace orvek::ui;

Node OrvekEffects::body(BuildContext& context) const {
    // Index of the one expanded row, -1 when none is.
    auto expanded = context.state<std::int64_t>("expanded", 0);
    std::vector<Node> rows{Text("MASTER FX").font(Font::system(11, FontWeight::bold)).foreground(OrvekPalette::textSecondary)};
    for (std::int64_t i = 0; i < 3; ++i) {
        OrvekEffectRow row{controls, i, *expanded == i, [expanded, i] { expanded.set(toggleRow(*expanded, i)); }};
        rows.push_back(Node(row).id("effect-" + std::to_string(i)));
    }
    return VStack(std::move(rows), 8, HAlign::leading).padding(12);
}
