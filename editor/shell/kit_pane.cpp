// The macro row of the wide Sequencer layout and the Kit section.
#include <algorithm>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/pelmar_panel.h"

using namespace orvek::ui;

// The pads card takes 27.2 percent of the inner width, up to 345: an inner width of 1000 gives
// 272, and 1400 would give 380.8 and is held at 345. The macros card may grow into the rest. Both
// are framed 164 high, which keeps the row level.
std::vector<Node> OrvekView::macroRow(double inner) const {
    const OrvekView view = *this;
    return {laneCells(false)
                .padding(10)
                .frame(std::min(0.272 * inner, 345.0), 164)
                .modifier(PelmarPanel{})
                .accessibilityIdentifier("orvek-macro-pads"),
            followingLane([view](std::int64_t lane) { return view.macrosPanel(lane, false, [view] { view.openLibrary(); }); })
                .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 164, .maxHeight = 164, .alignment = Alignment::top()})
                .modifier(PelmarPanel{})
                .accessibilityIdentifier("orvek-macros-card")};
}

// Stacks the kit row, the lane pads and the inspector. The width only decides whether the pads are
// laid out compactly. A lane chosen in the inspector goes through selectLane, the same path the
// voice strips use.
Node OrvekView::kitPane(double width) const {
    const OrvekView view = *this;
    return VStack({HStack({kitCard(), bankPicker()}, std::nullopt, VAlign::center)
                       .padding(10)
                       .modifier(PelmarPanel{})
                       .accessibilityIdentifier("orvek-kit-row"),
                   laneCells(isCompact(width)).modifier(PelmarPanel{}).accessibilityIdentifier("orvek-lane-pads"),
                   followingLane([view](std::int64_t lane) {
                       return view.inspectorPanel(lane, false, [view](std::int64_t chosen) { view.selectLane(chosen); });
                   })
                       .modifier(PelmarPanel{})
                       .accessibilityIdentifier("orvek-kit-inspector")},
                  10, HAlign::leading)
        .accessibilityIdentifier("orvek-kit-pane");
}
