// The sequencer's lane rows: lane labels, step cells and the drag that paints a stroke.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/panels/sequencer.h"
#include "editor/panels/sequencer_levels.h"
#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// Shared by the cell's fill and its border, so both follow the same corners.
Shape cellShape() { return Shape::roundedRectangle(4, CornerStyle::continuous); }

// The mask keeps the index within the four names whatever the level: 2 reads "Accented", and a
// level of 5 would read "On".
const char* levelName(std::uint32_t v) {
    static constexpr const char* names[] = {"Off", "On", "Accented", "Ghost"};
    return names[v & 3];
}

// Levels 1 to 3 shade the lane's colour from top to bottom; level 0, or a value above 3, falls
// through to the neutral fill of an empty step.
Paint cellFill(std::uint32_t v, std::int64_t step, Color c) {
    switch (v) {
    case 1: return Paint::linear({c.opacity(0.79), c.opacity(0.52)}, UnitPoint::top(), UnitPoint::bottom());
    case 2: return Paint::linear({c.opacity(1.0), c.opacity(0.79)}, UnitPoint::top(), UnitPoint::bottom());
    case 3: return Paint::linear({c.opacity(0.42), c.opacity(0.26)}, UnitPoint::top(), UnitPoint::bottom());
    default: break;
    }
    // Steps 0, 4, 8 and so on start at full opacity, which marks the beats. `step` counts from the
    // pattern's start, not the page's, so the marks don't shift with `lo`.
    const Color base = OrvekPalette::controlBase;
    return Paint::linear({base.opacity(step % 4 == 0 ? 1.0 : 0.87), base.opacity(0.66)}, UnitPoint::top(),
                         UnitPoint::bottom());
}

// The step under a horizontal position of a row `width` wide showing `count` steps from `lo`;
// none while the row has no width.
std::optional<std::int64_t> stepAt(double x, double width, double gap, std::int64_t lo, std::int64_t count) {
    // A row holds `count` cells and one gap fewer, so adding a gap makes the width an exact
    // multiple of cell plus gap. With width 316, gap 4 and 16 steps the pitch is 20, and x = 45
    // gives index 2. The gap after a cell counts as part of that cell.
    const double pitch = (width + gap) / static_cast<double>(count);
    // Written as a negated comparison so that a NaN pitch is refused too; a NaN position would
    // otherwise reach the integer cast below.
    if (!(pitch > 0) || !std::isfinite(x)) return std::nullopt;
    const double index = std::trunc(x / pitch);
    // Clamping holds a drag beyond either end at the first or last step shown: with the pitch of
    // 20 above, x = -30 gives `lo` and x = 400 gives `lo` + 15. It is done on the double, before
    // the cast, so a huge position can't overflow the integer.
    return lo + static_cast<std::int64_t>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

// One step cell; the playhead's outline comes before the edit step's.
Node stepCell(const OrvekSequencer::Editor& editor, std::int64_t l, std::int64_t s, std::uint32_t v, bool underPlayhead,
              bool edited, bool muted, const std::string& name) {
    const Color c = laneColor(l);
    Color outline = OrvekPalette::hairline.opacity(0.64);
    double outlineWidth = 0.6;
    if (underPlayhead) {
        outline = OrvekPalette::textPrimary.opacity(0.76);
        outlineWidth = 1.2;
    } else if (edited) {
        outline = OrvekPalette::accentOrange;
        outlineWidth = 1.2;
    }
    // Fill and shadow depend on the level alone; playhead and edit step show in the outline, and
    // mute in the opacity of the whole cell.
    Node cell = Fill(cellFill(v, s, c), cellShape());
    if (v == 2) cell = cell.shadow(c.opacity(0.31), 5);
    // The spoken label and the identifier count steps from 1, while tapStep takes the zero-based
    // step. The action goes through tapStep because the row's drag, not the cell, handles the
    // pointer.
    return cell.overlay(StrokeBorder(cellShape(), outline, outlineWidth))
        .opacity(muted ? 0.43 : 1)
        .accessibilityElement(AccessibilityChildren::ignore)
        .accessibilityLabel(name + " step " + std::to_string(s + 1))
        .accessibilityValue(levelName(v))
        .accessibilityAddTraits(Trait::button)
        .accessibilityIdentifier("step-" + std::to_string(l) + "-" + std::to_string(s + 1))
        .accessibilityAction([editor, l, s] { editor.tapStep(l, s); });
}

} // namespace

// Builds one row per entry of `tracks` for steps `lo` up to, not including, `lo` + `count`.
// Levels, mute and selection are read here and copied into the cells, so a change to them shows
// once the rows are built again; the playhead alone is followed live.
Node OrvekSequencer::laneRows(const Editor& editor, const PageLayout& layout, std::int64_t lo,
                              std::int64_t count) const {
    const OrvekDocument& document = controls->document.get();
    const OrvekGrid& grid = controls->currentGrid();
    // Without a lane binding, -1 stands for no selected lane.
    const std::int64_t selectedLane = lane.get ? lane.get() : -1;
    const std::optional<std::int64_t> edit = editor.editStep.get();
    // A local copy, so the drag closure captures the number and not the sequencer itself.
    const double rowGap = gap;

    std::vector<Node> rows;
    for (std::int64_t l : tracks) {
        const Color c = laneColor(l);
        const std::string name = controls->laneName(l);
        // Lanes outside 0 to 31 count as unmuted and are not passed to isMuted.
        const bool muted = l >= 0 && l < 32 && document.sound.isMuted(static_cast<int>(l));
        std::vector<Node> cells;
        for (std::int64_t s = lo; s < lo + count; ++s) {
            const std::uint32_t v = sequencer_levels::at(grid, l, s);
            // An empty edit step equals no `s`, so nothing is outlined until one is set.
            const bool edited = l == selectedLane && edit == s;
            // Each cell follows the playhead on its own.
            cells.push_back(Live(controls->playhead, [s](std::int64_t playhead) { return playhead == s; },
                                 [=](bool underPlayhead) { return stepCell(editor, l, s, v, underPlayhead, edited, muted, name); }));
        }
        // With no minimum distance a press without movement already counts as a drag, so a single
        // click paints one step.
        DragGesture drag;
        drag.minimumDistance = 0;
        // The lane is fixed by the row where the drag began; vertical movement does not carry the
        // stroke to another lane.
        drag.onChanged = [editor, l, lo, count, rowGap](const DragValue& value) {
            if (auto step = stepAt(value.location.x, value.size.width, rowGap, lo, count)) editor.paint(l, *step);
        };
        drag.onEnded = [editor](const DragValue&) { editor.commitStroke(); };
        // The gesture belongs to the row of cells as a whole, so one drag can cross many cells.
        // The lane label is added outside it, which keeps stepAt's width to cells and gaps.
        Node cellRow = HStack(std::move(cells), gap).contentShape().onDrag(drag);

        std::vector<Node> row;
        if (embeddedLabels) {
            const bool selected = l == selectedLane;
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
        rows.push_back(HStack(std::move(row), 5).frame(std::nullopt, rowHeight));
    }
    const Shape well = Shape::roundedRectangle(6, CornerStyle::continuous);
    // The border ignores hits because it lies over the rows and would otherwise take their
    // presses.
    return VStack(std::move(rows), gap, HAlign::center)
        .padding(embeddedLabels ? 0 : 3)
        .background(Fill(OrvekPalette::well.opacity(0.67), well))
        .overlay(StrokeBorder(well, OrvekPalette::hairline, 1).allowsHitTesting(false));
}
