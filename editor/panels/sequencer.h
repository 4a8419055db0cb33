// The step grid: pattern slots, lengths and actions in its header, step numbers, one row of
// step cells per lane, a page navigator for long patterns and the velocity bars of the selected
// lane. A press and drag along a row paints one stroke, which becomes one undo entry.
//
//   OrvekSequencer{controls, {0, 1, 2, 3, 4, 5, 6, 7}, laneBinding, 44, /*embeddedLabels*/ true, 3}
//
// It is as high as what it draws at the width it is offered.
//
// It reads the controller's document and playhead and changes the pattern only through
// controller operations. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "model/grid.h"
#include "platform/runtime/observable.h"
#include "platform/ui/binding.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekSequencer {
    // How a new stroke chooses its level; the raw values are the tab titles.
    enum class StrokeMode { normal, accent, ghost };
    static constexpr std::array<StrokeMode, 3> strokeModes{StrokeMode::normal, StrokeMode::accent, StrokeMode::ghost};
    // "Velocity", "Accent", "Ghost".
    static std::string rawValue(StrokeMode mode);
    // The level a mode paints on an empty step: 1, 2 or 3.
    static std::uint32_t modeLevel(StrokeMode mode);

    std::shared_ptr<OrvekControls> controls;
    std::vector<std::int64_t> tracks; // one row each, top to bottom
    orvek::ui::Binding<std::int64_t> lane; // the selected lane, shared with the main view
    double rowHeight = 44;
    bool embeddedLabels = false; // draws its own lane labels and fits its page to its width
    double gap = 3;              // between cells, rows and velocity bars
    // The published value behind `lane`, where there is one: the rows and the velocity bars then
    // follow the selected lane on their own; without it, who sets the lane builds the view again.
    const platform::runtime::Published<std::int64_t>* laneSource = nullptr;

    // What the view draws, top to bottom, for a width W: each part is exactly this high.
    struct Heights {
        double header = 0;
        double stepNumbers = 0;
        double laneRows = 0;
        double navigator = 0; // 0: no page navigator
        double velocity = 0;
    };
    static Heights heights(std::size_t lanes, double rowHeight, bool embeddedLabels, double gap, std::int64_t length,
                           double width);
    // The height the view takes at width W: its parts, their spacing and padding.
    double preferredHeight(double width) const;
    static double preferredHeight(std::size_t lanes, double rowHeight, bool embeddedLabels, double gap,
                                  std::int64_t length, double width);
    // The widths from which the header and the page change, widest first, ending with 0: the
    // view's height is the same from one of them up to the next.
    static std::vector<double> layoutWidths(bool embeddedLabels, double gap);

    // The label column and the steps per page for the width W offered to the view.
    struct PageLayout {
        double labelWidth = 0;
        std::int64_t stepsPerPage = 16;
        friend bool operator==(const PageLayout&, const PageLayout&) = default;
    };
    static PageLayout pageLayout(double width, bool embeddedLabels, double gap);
    // The page shown for the stored page: never past the last page of the pattern.
    static std::int64_t shownPage(std::int64_t page, std::int64_t length, std::int64_t stepsPerPage);
    // Whether the compact header (two rows) is shown at this width.
    static constexpr double compactHeaderBelow = 500;
    static bool usesCompactHeader(double width, bool embeddedLabels) {
        return embeddedLabels && width < compactHeaderBelow;
    }
    static constexpr double compactHeaderRowHeight = 28; // the slot buttons
    static constexpr double timingRowHeight = 25;        // the inline swing and humanize dials
    static constexpr double navigatorHeight = 24;        // the page arrows
    static constexpr double modeRowHeight = 30;          // the stroke mode tabs
    static constexpr double velocityBarsHeight = 38;     // bars of 32 in a well padded 3

    // The stroke being painted.
    struct Stroke {
        std::int64_t lane = 0;
        std::int64_t slot = 0;
        OrvekGrid before;       // the slot's grid when the stroke started
        std::uint32_t value = 0; // the level the stroke paints
        std::int64_t last = 0;  // the step painted last
    };

    // What a stroke changes as it goes, kept by the view like its state but without building
    // the view again: the open stroke, which nothing shows, and the edit step, which the outlines
    // of the selected lane's cells and the velocity bars' title follow on their own.
    struct StrokeMarks {
        std::optional<Stroke> stroke;
        platform::runtime::Published<std::optional<std::int64_t>> editStep{std::nullopt};
    };

    // The view's own state and the actions that change it and the pattern. Every action but
    // the velocity tap first commits an open stroke.
    struct Editor {
        std::weak_ptr<OrvekControls> controls;
        orvek::ui::Binding<std::int64_t> lane;
        orvek::ui::State<std::int64_t> page;
        orvek::ui::State<StrokeMode> mode;
        std::shared_ptr<StrokeMarks> marks;

        // One position of a stroke: extends the open stroke to step s of lane l, or starts one.
        void paint(std::int64_t l, std::int64_t s) const;
        // Records the open stroke as one undo entry (none when nothing changed) and closes it.
        void commitStroke() const;
        // An accessibility activation of a cell: one paint, committed at once.
        void tapStep(std::int64_t l, std::int64_t s) const;
        // Steps the selected lane's level at s through 1, 2, 3 (from 0: the mode's level); one
        // undo entry per tap.
        void cycleVelocity(std::int64_t s) const;
        void selectLane(std::int64_t l) const;
        void selectSlot(std::int64_t slot) const;
        void setLength(std::int64_t length) const;
        void clearPattern() const;
        void copyPattern(std::int64_t to) const;
        void previousPage(std::int64_t shown) const;
        void nextPage(std::int64_t shown, std::int64_t pages) const;
        void setMode(StrokeMode m) const;
        // The pattern's length changed to n (from elsewhere or here).
        void lengthChanged(std::int64_t n, std::int64_t stepsPerPage) const;
        // Publishes the edit step when it differs from the one shown.
        void setEditStep(std::optional<std::int64_t> step) const;
    };

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

private:
    orvek::ui::Node content(const Editor& editor, double width) const;
    orvek::ui::Node header(const Editor& editor, double width) const;
    orvek::ui::Node stepNumbers(const PageLayout& layout, std::int64_t lo, std::int64_t count) const;
    orvek::ui::Node laneRows(const Editor& editor, const PageLayout& layout, std::int64_t lo, std::int64_t count) const;
    orvek::ui::Node laneRow(const Editor& editor, const PageLayout& layout, std::int64_t lo, std::int64_t count,
                            std::int64_t l, bool selected) const;
    orvek::ui::Node navigator(const Editor& editor, std::int64_t shown, std::int64_t stepsPerPage) const;
    orvek::ui::Node velocitySection(const Editor& editor, std::int64_t lo, std::int64_t count) const;
    orvek::ui::Node velocityBars(const Editor& editor, std::int64_t lo, std::int64_t count, std::int64_t selected) const;
    // The swing and humanize strip beside the pattern controls.
    orvek::ui::Node timingControls() const;
};
