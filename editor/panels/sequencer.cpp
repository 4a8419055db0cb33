// The sequencer's layout: header, step numbers, lane rows, page navigator and velocity section.
#include "editor/panels/sequencer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "editor/panels/document_reads.h"
#include "editor/panels/orvek_timing_controls.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_icon.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

constexpr const char* slotLetters = "ABCD";
constexpr std::int64_t patternLengths[] = {16, 32, 64};

// The slot must be 0 to 3, as the letter is read without a check. The loops in `header` keep to
// that range.
std::string letter(std::int64_t slot) { return std::string(1, slotLetters[slot]); }

Shape rounded(double radius) { return Shape::roundedRectangle(radius, CornerStyle::continuous); }

// With embedded labels: the width left to the cells beside the label column, and what 16 and
// 8 steps a page need of it.
double cellsWidth(double width) { return std::max(width - std::min(0.25 * width, 112.0) - 21, 1.0); }
double sixteenStepsFrom(double gap) { return 15 * gap + 688; }
double eightStepsFrom(double gap) { return 7 * gap + 344; }

} // namespace

OrvekSequencer::Heights OrvekSequencer::heights(std::size_t lanes, double rowHeight, bool embeddedLabels, double gap,
                                                std::int64_t length, double width) {
    const double n = static_cast<double>(lanes);
    Heights h;
    if (usesCompactHeader(width, embeddedLabels)) h.header = compactHeaderRowHeight + 7 + timingRowHeight;
    else h.header = embeddedLabels ? 36 : 45;
    h.stepNumbers = embeddedLabels ? 21 : 32;
    h.laneRows = n * rowHeight + std::max(n - 1, 0.0) * gap + (embeddedLabels ? 0 : 6);
    h.navigator = pageLayout(width, embeddedLabels, gap).stepsPerPage < length ? navigatorHeight : 0;
    h.velocity = modeRowHeight + 3 + velocityBarsHeight;
    return h;
}

double OrvekSequencer::preferredHeight(std::size_t lanes, double rowHeight, bool embeddedLabels, double gap,
                                       std::int64_t length, double width) {
    const Heights h = heights(lanes, rowHeight, embeddedLabels, gap, length, width);
    const double spacing = embeddedLabels ? 5 : 6;
    const double sections = h.navigator > 0 ? 5 : 4;
    return 16 + h.header + h.stepNumbers + h.laneRows + h.navigator + h.velocity + (sections - 1) * spacing;
}

double OrvekSequencer::preferredHeight(double width) const {
    return preferredHeight(tracks.size(), rowHeight, embeddedLabels, gap, controls->currentGrid().length, width);
}

std::vector<double> OrvekSequencer::layoutWidths(bool embeddedLabels, double gap) {
    if (!embeddedLabels) return {0};
    // The smallest width whose label column leaves `available` for the cells.
    const auto widthFor = [](double available) {
        double w = available + 21 + 112;
        if (w < 448) w = (available + 21) / 0.75;
        while (cellsWidth(w) < available) w = std::nextafter(w, kInfinity);
        return w;
    };
    std::vector<double> widths{0, compactHeaderBelow, widthFor(eightStepsFrom(gap)), widthFor(sixteenStepsFrom(gap))};
    std::sort(widths.begin(), widths.end(), std::greater<>());
    return widths;
}

OrvekSequencer::PageLayout OrvekSequencer::pageLayout(double width, bool embeddedLabels, double gap) {
    if (!embeddedLabels) return {0, 16};
    const double labelWidth = std::min(0.25 * width, 112.0);
    const double available = cellsWidth(width);
    if (available >= sixteenStepsFrom(gap)) return {labelWidth, 16};
    if (available >= eightStepsFrom(gap)) return {labelWidth, 8};
    return {labelWidth, 4};
}

// Clamps for display only and leaves the stored page alone. For 32 steps at 8 per page the last
// page is 31 / 8 = 3, so a stored 5 shows page 3. Subtracting 1 first keeps a full last page from
// counting as one more, and a length of 0 gives page 0. `stepsPerPage` must not be zero.
std::int64_t OrvekSequencer::shownPage(std::int64_t page, std::int64_t length, std::int64_t stepsPerPage) {
    const std::int64_t last = std::max<std::int64_t>(length - 1, 0) / stepsPerPage;
    return std::clamp<std::int64_t>(page, 0, last);
}

Node OrvekSequencer::body(BuildContext& context) const {
    // What it shows of the document but the steps, which the cells and velocity bars follow on
    // their own, as the cells and step numbers under the playhead follow it.
    observe(context, controls->document, [](const OrvekDocument& d) {
        return std::tuple(d.slot, document_reads::currentLength(d), d.sound.muted, document_reads::laneNames(d));
    });
    const Editor editor{controls, lane, context.state<std::int64_t>("page", 0),
                        context.state<StrokeMode>("mode", StrokeMode::normal),
                        context.state<std::shared_ptr<StrokeMarks>>("marks", std::make_shared<StrokeMarks>()).get()};
    const OrvekSequencer view = *this;
    // As high as the content drawn at the width offered: an empty frame per range of widths in
    // which the header and the page stay the same (the widest first) sizes the view, and the
    // content is built over it for the width it got.
    std::vector<Node> heights;
    for (double from : layoutWidths(embeddedLabels, gap)) {
        heights.push_back(Spacer()
                              .frame(FlexFrame{.minWidth = from, .maxWidth = kInfinity})
                              .frame(std::nullopt, preferredHeight(from)));
    }
    Node content = SizeReader([view, editor](Size size) { return view.content(editor, size.width); });
    // A stroke still open when the view leaves the screen keeps its undo entry.
    return FirstThatFits(std::move(heights))
        .overlay(content, Alignment::topLeading())
        .onDisappear([editor] { editor.commitStroke(); })
        .accessibilityIdentifier("orvek-sequencer");
}

Node OrvekSequencer::content(const Editor& editor, double width) const {
    const OrvekGrid& grid = controls->currentGrid();
    const PageLayout layout = pageLayout(width, embeddedLabels, gap);
    const std::int64_t perPage = layout.stepsPerPage;
    const std::int64_t shown = shownPage(editor.page.get(), grid.length, perPage);
    const std::int64_t lo = shown * perPage;
    const Heights h = heights(tracks.size(), rowHeight, embeddedLabels, gap, grid.length, width);
    return VStack({header(editor, width).frame(std::nullopt, h.header), stepNumbers(layout, lo, perPage),
                   laneRows(editor, layout, lo, perPage).frame(std::nullopt, h.laneRows),
                   When(perPage < grid.length, navigator(editor, shown, perPage).frame(std::nullopt, h.navigator)),
                   velocitySection(editor, lo, perPage).frame(std::nullopt, h.velocity)},
                  embeddedLabels ? 5 : 6, HAlign::leading)
        .padding(8)
        .onChange<std::int64_t>(controls->document.get().slot, [editor](const std::int64_t&, const std::int64_t&) {
            editor.page.set(0);
        })
        .onChange<std::int64_t>(grid.length, [editor, perPage](const std::int64_t&, const std::int64_t& n) {
            editor.lengthChanged(n, perPage);
        });
}

Node OrvekSequencer::header(const Editor& editor, double width) const {
    const OrvekDocument& document = controls->document.get();
    const std::int64_t length = controls->currentGrid().length;

    std::vector<Node> slots;
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        const bool selected = slot == document.slot;
        Node label = Text(letter(slot)).font(Font::system(11, FontWeight::bold)).frame(embeddedLabels ? 31 : 34, 28);
        slots.push_back(Node(Button{label, [editor, slot] { editor.selectSlot(slot); },
                                    PelmarButtonStyle{selected, OrvekPalette::accentOrange, true}.style()})
                            .accessibilityLabel("Pattern " + letter(slot))
                            .accessibilityAddTraits(selected ? Trait::selected : 0u));
    }
    std::vector<Node> lengths;
    for (std::int64_t steps : patternLengths) {
        const bool selected = steps == length;
        Node label = Text(std::to_string(steps)).font(Font::system(10, FontWeight::bold).monospacedDigit()).frame(28, 27);
        lengths.push_back(Node(Button{label, [editor, steps] { editor.setLength(steps); },
                                      PelmarButtonStyle{selected, OrvekPalette::accentOrange, false}.style()})
                              .accessibilityLabel(std::to_string(steps) + " steps")
                              .accessibilityAddTraits(selected ? Trait::selected : 0u));
    }
    std::vector<MenuItem> actions{MenuItem::button("Clear pattern", [editor] { editor.clearPattern(); }),
                                  MenuItem::divider()};
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        if (slot == document.slot) continue;
        actions.push_back(MenuItem::button("Copy to pattern " + letter(slot), [editor, slot] { editor.copyPattern(slot); }));
    }
    Node actionsLabel = Symbol("ellipsis")
                            .foreground(OrvekPalette::textSecondary)
                            .frame(26, 27)
                            .background(Fill(OrvekPalette::controlBase, rounded(5)));
    Node actionsMenu = Node(Menu{actionsLabel, std::move(actions)}).accessibilityLabel("Pattern actions");
    Node slotRow = HStack(std::move(slots), 3);
    Node lengthRow = HStack(std::move(lengths), 2);

    if (usesCompactHeader(width, embeddedLabels)) {
        return VStack({HStack({slotRow, Spacer(), lengthRow, actionsMenu}).frame(std::nullopt, compactHeaderRowHeight),
                       HStack({timingControls(), Spacer()}).frame(std::nullopt, timingRowHeight)},
                      7, HAlign::center);
    }
    return HStack({slotRow, Spacer(3), lengthRow, Spacer(3), actionsMenu, When(embeddedLabels, timingControls())}, 8,
                  VAlign::center);
}

Node OrvekSequencer::stepNumbers(const PageLayout& layout, std::int64_t lo, std::int64_t count) const {
    std::vector<Node> numbers;
    for (std::int64_t s = lo; s < lo + count; ++s) {
        // Steps count from 0, so steps 0, 4 and 8 are the bold ones, printed as 1, 5 and 9.
        const bool downbeat = s % 4 == 0;
        // The playhead is reduced to a yes or no for this step, which is all the label needs to
        // pick its colour.
        numbers.push_back(Live(controls->playhead, [s](std::int64_t playhead) { return playhead == s; },
                               [s, downbeat](bool underPlayhead) {
                                   return Text(std::to_string(s + 1))
                                       .font(Font::system(10, downbeat ? FontWeight::bold : FontWeight::medium,
                                                          FontDesign::monospaced))
                                       .foreground(downbeat || underPlayhead ? OrvekPalette::accentOrange
                                                                             : OrvekPalette::textTertiary)
                                       .frame(FlexFrame{.maxWidth = kInfinity});
                               }));
    }
    // With embedded labels, an empty block as wide as the lane label column pushes the numbers
    // over the cells. The inner stack uses the same gap as the cells, so a change to one must be
    // made to both.
    return HStack({When(embeddedLabels, Spacer().frame(layout.labelWidth, 1)), HStack(std::move(numbers), gap)}, 5)
        .frame(std::nullopt, embeddedLabels ? 21 : 32);
}

// Shows the visible range and the two page buttons. With 8 steps per page, page 1 of a 32-step
// pattern reads "9–16 OF 32". The buttons pass on the shown page, not the stored one, so paging
// starts from what is on screen even when the stored page lies past the end.
Node OrvekSequencer::navigator(const Editor& editor, std::int64_t shown, std::int64_t stepsPerPage) const {
    const std::int64_t length = controls->currentGrid().length;
    // The division is exact for the lengths the header offers, since 16, 32 and 64 are multiples
    // of each page size. 32 steps at 8 per page give 4 pages, so next is disabled on page 3.
    const std::int64_t pages = length / stepsPerPage;
    const std::string range = std::to_string(shown * stepsPerPage + 1) + "\u2013" +
                              std::to_string((shown + 1) * stepsPerPage) + " OF " + std::to_string(length);
    Node text = Text(range)
                    .font(Font::system(9, FontWeight::semibold, FontDesign::monospaced))
                    .foreground(OrvekPalette::textSecondary)
                    .frame(FlexFrame{.minWidth = 75, .alignment = Alignment::leading()});
    Node previous = Node(PelmarIcon{"chevron.left", "Previous steps", false, OrvekPalette::accentOrange, false, 26, 24,
                                    [editor, shown] { editor.previousPage(shown); }})
                        .disabled(shown == 0);
    Node next = Node(PelmarIcon{"chevron.right", "Next steps", false, OrvekPalette::accentOrange, false, 26, 24,
                                [editor, shown, pages] { editor.nextPage(shown, pages); }})
                    .disabled(shown >= pages - 1);
    return HStack({text, previous, next, Spacer()}, 5, VAlign::center);
}

Node OrvekSequencer::velocitySection(const Editor& editor, std::int64_t lo, std::int64_t count) const {
    const StrokeMode mode = editor.mode.get();
    std::vector<Node> modeRow;
    for (StrokeMode m : strokeModes) {
        modeRow.push_back(PelmarTab{rawValue(m), m == mode, OrvekPalette::accentOrange, [editor, m] { editor.setMode(m); }});
    }
    modeRow.push_back(Spacer(2));
    // The edit step's title follows it on its own (and keeps the marks it reads).
    const auto shownEdit = [lo, count](const std::optional<std::int64_t>& edit) {
        return edit && *edit >= lo && *edit < lo + count ? edit : std::nullopt;
    };
    modeRow.push_back(Live(editor.marks->editStep, shownEdit, [marks = editor.marks](const std::optional<std::int64_t>& edit) {
        return When(edit.has_value(), Text("STEP " + std::to_string(edit.value_or(0) + 1))
                                          .font(Font::system(9, FontWeight::medium, FontDesign::monospaced))
                                          .foreground(OrvekPalette::textTertiary));
    }));

    const OrvekSequencer view = *this;
    auto bars = [view, editor, lo, count](std::int64_t selected) { return view.velocityBars(editor, lo, count, selected); };
    Node barRow = laneSource ? Live(*laneSource, [](std::int64_t selected) { return selected; }, bars)
                             : bars(lane.get ? lane.get() : 0);
    return VStack({HStack(std::move(modeRow), 2).frame(std::nullopt, modeRowHeight),
                   barRow.frame(std::nullopt, velocityBarsHeight)},
                  3, HAlign::leading);
}

// The bars of the selected lane's steps.
Node OrvekSequencer::velocityBars(const Editor& editor, std::int64_t lo, std::int64_t count, std::int64_t selected) const {
    const Color color = laneColor(selected);
    std::vector<Node> bars;
    for (std::int64_t s = lo; s < lo + count; ++s) {
        // Each bar follows its step's level on its own.
        const auto level = [selected, s](const OrvekDocument& d) { return document_reads::level(d, selected, s); };
        bars.push_back(Live(controls->document, level, [editor, color, s](std::uint32_t v) {
            static constexpr double heights[] = {1, 21, 29, 11};
            Node bar = ZStack({Fill(OrvekPalette::controlBase.opacity(0.74), rounded(3)),
                               Fill(color.opacity(v == 0 ? 0.2 : 0.67), rounded(2)).frame(std::nullopt, heights[v & 3])},
                              Alignment::bottom())
                           .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 32, .maxHeight = 32,
                                            .alignment = Alignment::bottom()});
            return Node(Button{bar, [editor, s] { editor.cycleVelocity(s); }, plainButtonStyle()})
                .accessibilityLabel("Velocity, step " + std::to_string(s + 1))
                .accessibilityHint("Cycles normal, accented, and ghost velocity.");
        }));
    }
    return HStack(std::move(bars), gap, VAlign::bottom)
        .padding(3)
        .background(Fill(OrvekPalette::well, rounded(5)))
        .overlay(StrokeBorder(rounded(5), OrvekPalette::hairline, 1).allowsHitTesting(false));
}

Node OrvekSequencer::timingControls() const { return OrvekTimingControls{controls}; }
