// The section tab bar's contents and the bank selector.
#include <algorithm>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/orvek_meter.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;



namespace {

// One entry of the bank selector: the visible text and its least width, then the spoken label and
// the identifier.
struct BankButton {
    const char* label;
    double minimumWidth;
    const char* accessibilityLabel;
    const char* identifier;
};

// The position in this table is the bank number, so the order must match the banks that selectBank
// passes to bankTracks.
constexpr BankButton bankButtons[] = {
    {"A", 26, "Pad bank A", "orvek-bank-0"},
    {"B", 26, "Pad bank B", "orvek-bank-1"},
    {"Acid", 40, "Acid lane", "orvek-bank-2"},
    {"Samples", 57, "Samples bank", "orvek-samples-button"},
};

} // namespace

Node OrvekView::sectionTab(Section section) const {
    std::weak_ptr<ViewState> weak = state;
    // The tab compares with the current section when it is built, and the action compares again
    // when it runs, since the section can change in between.
    return PelmarTab{rawValue(section), state->section.get() == section, OrvekPalette::accentOrange, [weak, section] {
                         auto s = weak.lock();
                         if (s && s->section.get() != section) s->section = section;
                     }};
}

std::vector<Node> OrvekView::sectionTabs(bool compact) const {
    std::vector<Node> tabs;
    for (Section section : sections) tabs.push_back(sectionTab(section));
    // The tabs scroll sideways, so a narrow bar can still reach all of them. The meter is added
    // outside the scroll view and does not move with them.
    std::vector<Node> items{ScrollView(HStack(std::move(tabs), compact ? 0.0 : 7.0, VAlign::center), Axis::horizontal, false)};
    if (!compact) {
        items.push_back(Live(controls->level, [](std::int64_t level) { return level; },
                             [](std::int64_t level) { return Node(OrvekMeter{static_cast<int>(level)}); })
                            .padding(EdgeInsets{0, 0, 0, 13}));
    }
    return items;
}

Node OrvekView::bankButton(std::int64_t bank) const {
    // Only the table lookup is clamped. The selected test and the action use the bank number as
    // given, so callers should stay within 0 to 3.
    const BankButton& spec = bankButtons[std::clamp<std::int64_t>(bank, 0, 3)];
    const bool selected = state->bank.get() == bank;
    const OrvekView view = *this;
    Node label = Text(spec.label)
                     .font(Font::system(10, FontWeight::semibold))
                     .frame(FlexFrame{.minWidth = spec.minimumWidth, .minHeight = 25});
    Node button = Node(Button{label, [view, bank] { view.selectBank(bank); },
                              PelmarButtonStyle{selected, OrvekPalette::accentOrange, false}.style()})
                      .accessibilityLabel(spec.accessibilityLabel)
                      .accessibilityIdentifier(spec.identifier);
    return selected ? button.accessibilityAddTraits(Trait::selected) : button;
}

Node OrvekView::bankPicker() const {
    // The fourth button, Samples, appears only in the sequencer section and only when the controls
    // are not hosted; otherwise the loop stops after bank 2.
    const bool samples = !controls->hosted && state->section.get() == Section::sequencer;
    std::vector<Node> buttons;
    for (std::int64_t b = 0; b < (samples ? 4 : 3); ++b) buttons.push_back(bankButton(b));
    return HStack(std::move(buttons), 3, VAlign::center);
}

void OrvekView::selectBank(std::int64_t bank) const {
    if (state->bank.get() != bank) state->bank = bank;
    const std::vector<std::int64_t> lanes = bankTracks(bank, state->section.get());
    // A lane that already belongs to the new bank is kept. The empty test must come before
    // front(), which is undefined on an empty vector.
    if (lanes.empty() || std::ranges::find(lanes, state->lane.get()) != lanes.end()) return;
    state->lane = lanes.front();
}
