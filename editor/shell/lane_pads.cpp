// The lane pads: one pad per lane of the selected bank, lit while the playhead passes a step
// the lane plays.
#include <stdexcept>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

// Draws the selected bank's lanes as a grid of tappable pads and keeps each pad's light current.
// laneCells wraps each lane in a LanePad, whose body works out the lit flag and passes it to the
// three-argument laneCell for the drawing. A tap runs back through laneCellTapped, which changes
// the shared bank and lane before the controller hears of the hit. The view copies held by pads
// and buttons share one view state and one controller.
std::string OrvekView::laneShortName(std::int64_t lane) {
    if (lane == 16) return "ACID";
    return (lane < 8 ? "A" : "B") + std::to_string(lane % 8 + 1);
}

bool OrvekView::laneLit(std::int64_t lane) const { return laneLit(lane, controls->playhead.get()); }

bool OrvekView::laneLit(std::int64_t lane, std::int64_t step) const {
    const OrvekGrid& grid = controls->currentGrid();
    // A negative step or one past the pattern's end counts as dark: with a length of 16, steps 0
    // to 15 go on to the level lookup and 16 does not.
    if (step < 0 || step >= grid.length) return false;
    try {
        return grid.level(static_cast<int>(lane), static_cast<int>(step)) != 0;
    } catch (const std::out_of_range&) {
        // An index the grid rejects also means a dark pad, so the exception never reaches the
        // observers or the build.
        return false;
    }
}

void OrvekView::laneCellTapped(std::int64_t lane) const {
    selectLane(lane);
    controls->hitLane(lane);
}

namespace {

// A lane pad that builds again on its own when it lights or goes out (the playhead reaches or
// leaves a step the lane plays, or the step under the playhead is painted) and when its lane is
// selected or no longer is.
struct LanePad {
    OrvekView view;
    std::int64_t lane = 0;
    bool compact = false;

    Node body(BuildContext& context) const {
        const OrvekView& v = view;
        const std::int64_t l = lane;
        // The observer reduces each step to a flag, so most playhead moves change nothing here.
        // For a lane playing steps 0 and 4, moving from 1 to 3 keeps the flag false, and only the
        // move to 4 turns it true.
        observe(context, v.controls->playhead, [v, l](std::int64_t step) { return v.laneLit(l, step); });
        observe(context, v.controls->document, [v, l](const OrvekDocument&) { return v.laneLit(l); });
        observe(context, v.state->lane, [l](std::int64_t selected) { return selected == l; });
        return v.laneCell(l, compact, v.laneLit(l));
    }
};

} // namespace

Node OrvekView::laneCell(std::int64_t lane, bool compact) const { return LanePad{*this, lane, compact}; }

Node OrvekView::laneCell(std::int64_t lane, bool compact, bool lit) const {
    const bool selected = state->lane.get() == lane;
    const Color color = laneColor(lane);
    // Selection is tested before the light, so a selected pad stays at 0.3 whether or not the
    // playhead is on one of its steps.
    const double bottomOpacity = selected ? 0.3 : lit ? 0.33 : 0.1;
    const Shape shape = Shape::roundedRectangle(8, CornerStyle::continuous);
    const double height = compact ? 54 : 64;
    const std::string name = controls->laneName(lane);
    Node face = VStack({Text(laneShortName(lane))
                            .font(Font::system(10, FontWeight::semibold).monospaced())
                            .foreground(selected ? OrvekPalette::textPrimary : OrvekPalette::textSecondary),
                        Text(name)
                            .font(Font::system(10, FontWeight::medium))
                            .lineLimit(2)
                            .multilineTextAlignment(HAlign::center)},
                       6, HAlign::center)
                    .paddingHorizontal(3)
                    .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = height, .maxHeight = height})
                    .background(Fill(Paint::linear({OrvekPalette::controlBase, color.opacity(bottomOpacity)},
                                                   UnitPoint::top(), UnitPoint::bottom()),
                                     shape))
                    .overlay(StrokeBorder(shape, selected ? color : OrvekPalette::hairline, selected ? 1.25 : 1))
                    .shadow(selected ? color.opacity(0.32) : Color::clear(), 6)
                    .contentShape(shape);
    const OrvekView view = *this;
    Node pad = Node(Button{face, [view, lane] { view.laneCellTapped(lane); }, plainButtonStyle()})
                   .accessibilityLabel(name)
                   .accessibilityIdentifier(lane == 16 ? "acid-lane" : "pad-" + std::to_string(lane + 1));
    return selected ? pad.accessibilityAddTraits(Trait::selected) : pad;
}

Node OrvekView::laneCells(bool compact) const {
    std::vector<Node> cells;
    for (std::int64_t lane : bankTracks()) cells.push_back(laneCell(lane, compact));
    const std::vector<GridItem> columns(4, GridItem::flexible(10, kInfinity, 7));
    return Grid(columns, std::move(cells), 7, Alignment::center()).padding(10);
}

Node OrvekView::laneGrid() const { return laneCells(true).accessibilityIdentifier("orvek-lane-pads"); }
