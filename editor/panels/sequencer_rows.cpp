// The sequencer's lane rows: lane labels, step cells and the drag that paints a stroke.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/panels/document_reads.h"
#include "editor/panels/sequencer.h"
#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// One shape serves both a cell's fill and its outline, so the outline follows the same corners.
Shape cellShape() { return Shape::roundedRectangle(4, CornerStyle::continuous); }

const char* levelName(std::uint32_t v) {
    static constexpr const char* names[] = {"Off", "On", "Accented", "Ghost"};
    // The mask keeps the index within the four names, so a level above 3 wraps round instead of
    // reading past the array: 5 reads as "On".
    return names[v & 3];
}

Paint cellFill(std::uint32_t v, std::int64_t step, Color c) {
    switch (v) {
    case 1: return Paint::linear({c.opacity(0.79), c.opacity(0.52)}, UnitPoint::top(), UnitPoint::bottom());
    case 2: return Paint::linear({c.opacity(1.0), c.opacity(0.79)}, UnitPoint::top(), UnitPoint::bottom());
    case 3: return Paint::linear({c.opacity(0.42), c.opacity(0.26)}, UnitPoint::top(), UnitPoint::bottom());
    default: break;
    }
    // Level 0, or one above 3, gets the neutral base. Steps 0, 4, 8 and so on start at full
    // opacity, which marks each group of four in an empty row.
    const Color base = OrvekPalette::controlBase;
    return Paint::linear({base.opacity(step % 4 == 0 ? 1.0 : 0.87), base.opacity(0.66)}, UnitPoint::top(),
                         UnitPoint::bottom());
}

// The step under a horizontal position of a row `width` wide showing `count` steps from `lo`;
// none while the row has no width.
std::optional<std::int64_t> stepAt(double x, double width, double gap, std::int64_t lo, std::int64_t count) {
    // A row holds `count` cells but one gap fewer, so adding a gap to the width makes every pitch
    // one cell plus one gap. With width 317, gap 3 and 16 steps the pitch is 20, and x = 45 falls
    // on the third cell, lo + 2. The gap to the right of a cell counts as that cell.
    const double pitch = (width + gap) / static_cast<double>(count);
    // Written as a negation so that a NaN pitch is turned away as well.
    if (!(pitch > 0) || !std::isfinite(x)) return std::nullopt;
    const double index = std::trunc(x / pitch);
    // A drag that leaves the row sideways stays on its first or last step: at pitch 20 and 16
    // steps, x = -30 gives index 0 and x = 400 gives 15. The limit comes before the addition of
    // `lo`, so a drag never reaches a step on another page.
    return lo + static_cast<std::int64_t>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

// A cell's outline: the playhead's while it passes the step, else the edit step's. It builds
// again on its own when the playhead or (in the selected lane's row, whose marks it is handed)
// the edit step reaches or leaves the step.
struct CellOutline {
    std::shared_ptr<OrvekControls> controls;
    std::shared_ptr<OrvekSequencer::StrokeMarks> marks;
    std::int64_t step = 0;

    Node body(BuildContext& context) const {
        const std::int64_t s = step;
        // What is observed is the yes or no for this step, not the playhead itself, so a move from
        // step 4 to 5 concerns the outlines of those two steps and no others in the row.
        observe(context, controls->playhead, [s](std::int64_t playhead) { return playhead == s; });
        if (marks) observe(context, marks->editStep, [s](const std::optional<std::int64_t>& edit) { return edit == s; });
        if (controls->playhead.get() == s) return StrokeBorder(cellShape(), OrvekPalette::textPrimary.opacity(0.76), 1.2);
        if (marks && marks->editStep.get() == s) return StrokeBorder(cellShape(), OrvekPalette::accentOrange, 1.2);
        return StrokeBorder(cellShape(), OrvekPalette::hairline.opacity(0.64), 0.6);
    }
};

// A step cell that builds again on its own when its level changes.
struct StepCell {
    OrvekSequencer::Editor editor;
    std::shared_ptr<OrvekControls> controls;
    std::int64_t lane = 0;
    std::int64_t step = 0;
    bool selectedLane = false;
    // Taken when the row is built, as is the name; what the cell itself observes is its level.
    bool muted = false;
    std::string name;

    Node body(BuildContext& context) const {
        const std::int64_t l = lane, s = step;
        // Narrowed to one level, so painting a step does not rebuild the cells whose levels stay
        // as they were.
        observe(context, controls->document, [l, s](const OrvekDocument& d) { return document_reads::level(d, l, s); });
        const std::uint32_t v = document_reads::level(controls->document.get(), l, s);
        const Color c = laneColor(l);
        Node cell = Fill(cellFill(v, s, c), cellShape());
        if (v == 2) cell = cell.shadow(c.opacity(0.31), 5);
        // The outline is a node of its own, so a moving playhead rebuilds the outline and not the
        // cell with its gradient. Rows other than the selected lane's get no marks and so never
        // show the edit step. The identifier and label count steps from 1: step 0 of lane 2 is
        // "step-2-1".
        return cell.overlay(CellOutline{controls, selectedLane ? editor.marks : nullptr, s})
            .opacity(muted ? 0.43 : 1)
            .accessibilityElement(AccessibilityChildren::ignore)
            .accessibilityLabel(name + " step " + std::to_string(s + 1))
            .accessibilityValue(levelName(v))
            .accessibilityAddTraits(Trait::button)
            .accessibilityIdentifier("step-" + std::to_string(l) + "-" + std::to_string(s + 1))
            .accessibilityAction([editor = editor, l, s] { editor.tapStep(l, s); });
    }
};

} // namespace

Node OrvekSequencer::laneRows(const Editor& editor, const PageLayout& layout, std::int64_t lo,
                              std::int64_t count) const {
    // -1 stands for no selection when the binding has no getter.
    const std::int64_t selectedLane = lane.get ? lane.get() : -1;
    // The row closure may run again long after this call, whenever the selection reaches or leaves
    // its lane, so it holds a copy of the view and not `this`.
    const OrvekSequencer view = *this;
    std::vector<Node> rows;
    for (std::int64_t l : tracks) {
        auto row = [view, editor, layout, lo, count, l](bool selected) {
            return view.laneRow(editor, layout, lo, count, l, selected);
        };
        // With a published lane, going from lane 2 to lane 5 rebuilds just those two rows;
        // otherwise the selection is fixed at this build.
        rows.push_back(laneSource ? Live(*laneSource, [l](std::int64_t selected) { return selected == l; }, row)
                                  : row(l == selectedLane));
    }
    // The border lies on top of the rows, so it gives up hit testing to leave presses to the
    // cells.
    const Shape well = Shape::roundedRectangle(6, CornerStyle::continuous);
    return VStack(std::move(rows), gap, HAlign::center)
        .padding(embeddedLabels ? 0 : 3)
        .background(Fill(OrvekPalette::well.opacity(0.67), well))
        .overlay(StrokeBorder(well, OrvekPalette::hairline, 1).allowsHitTesting(false));
}

Node OrvekSequencer::laneRow(const Editor& editor, const PageLayout& layout, std::int64_t lo, std::int64_t count,
                             std::int64_t l, bool selected) const {
    const double rowGap = gap;
    const Color c = laneColor(l);
    const std::string name = controls->laneName(l);
    // The mute state is asked for lanes 0 to 31 only; a lane outside that range is drawn as not
    // muted.
    const bool muted = l >= 0 && l < 32 && controls->document.get().sound.isMuted(static_cast<int>(l));
    std::vector<Node> cells;
    for (std::int64_t s = lo; s < lo + count; ++s) {
        cells.push_back(StepCell{editor, controls, l, s, selected, muted, name});
    }
    DragGesture drag;
    // With no minimum distance a plain press already reports a change, so a click paints one step.
    drag.minimumDistance = 0;
    // The lane is fixed when the row is built: a drag that wanders up or down keeps painting the
    // row in which it began.
    drag.onChanged = [editor, l, lo, count, rowGap](const DragValue& value) {
        if (auto step = stepAt(value.location.x, value.size.width, rowGap, lo, count)) editor.paint(l, *step);
    };
    drag.onEnded = [editor](const DragValue&) { editor.commitStroke(); };
    // The drag belongs to the row and not to its cells, so one gesture can cross them, and the
    // content shape lets a press in a gap count too.
    Node cellRow = HStack(std::move(cells), gap).contentShape().onDrag(drag);

    std::vector<Node> row;
    if (embeddedLabels) {
        // Equal minimum and maximum widths pin the label column, so the cells line up from row to
        // row whatever the length of the names.
        Node label = HStack({Fill(c, Shape::circle()).frame(5, 5),
                             Text(name)
                                 .font(Font::system(10, FontWeight::medium))
                                 .lineLimit(2)
                                 .foreground(selected ? OrvekPalette::textPrimary : OrvekPalette::textSecondary),
                             Spacer()},
                            5)
                         .padding(EdgeInsets{0, 3, 0, 0})
                         .frame(FlexFrame{.minWidth = layout.labelWidth, .maxWidth = layout.labelWidth,
                                          .maxHeight = kInfinity, .alignment = Alignment::leading()})
                         .contentShape();
        row.push_back(Node(Button{label, [editor, l] { editor.selectLane(l); }, plainButtonStyle()})
                          .accessibilityAddTraits(selected ? Trait::selected : 0u));
    }
    row.push_back(cellRow);
    return HStack(std::move(row), 5).frame(std::nullopt, rowHeight);
}
