#include "editor/panels/orvek_pattern_slots.h"

#include <tuple>
#include <vector>

#include "editor/panels/document_reads.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_panel.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

std::string OrvekPatternSlots::slotName(std::int64_t slot) {
    static constexpr std::string_view letters = "ABCD";
    // Slot 2 gives "Pattern C". A slot outside 0 to 3 gets the plain "Pattern" instead of reading
    // past the letters.
    return slot >= 0 && slot < 4 ? "Pattern " + std::string(1, letters[static_cast<std::size_t>(slot)]) : "Pattern";
}

void OrvekPatternSlots::slotTapped(std::int64_t slot) const {
    // Selection comes first, so the section that `showSequencer` opens already has the new slot.
    // Either member may be empty and is then skipped.
    if (controls) controls->selectSlot(slot);
    if (showSequencer) showSequencer();
}

Node OrvekPatternSlots::body(BuildContext& context) const {
    // The current slot and every slot's length.
    observe(context, controls->document,
            [](const OrvekDocument& d) { return std::tuple(d.slot, document_reads::lengths(d)); });
    return VStack({slotList()}, 9, HAlign::leading).padding(14).modifier(PelmarPanel{});
}

Node OrvekPatternSlots::slotList() const {
    std::vector<Node> rows{Text("PATTERNS").font(Font::system(11, FontWeight::bold)).foreground(OrvekPalette::textSecondary)};
    // The row count follows the document rather than the four letters, so a fifth pattern would
    // still get a row, named just "Pattern".
    const auto count = static_cast<std::int64_t>(controls->document->patterns.size());
    for (std::int64_t s = 0; s < count; ++s) rows.push_back(slotRow(s).id("slot-" + std::to_string(s)));
    return VStack(std::move(rows), std::nullopt, HAlign::leading);
}

Node OrvekPatternSlots::slotRow(std::int64_t slot) const {
    const OrvekDocument& document = *controls->document;
    const bool current = slot == document.slot;
    // The open button captures a copy of the whole view, including its shared hold on the
    // controller, so the tap does not depend on this object still existing. The copy button holds
    // the controller weakly.
    const OrvekPatternSlots view = *this;
    std::weak_ptr<OrvekControls> weak = controls;
    Node open = Button{Text(slotName(slot)).frame(93, 42), [view, slot] { view.slotTapped(slot); },
                       PelmarButtonStyle{current, OrvekPalette::accentOrange, false}.style()};
    Node copy = Node(Button{Text("Copy current here").foreground(OrvekPalette::accentOrange),
                            [weak, slot] {
                                if (auto c = weak.lock()) c->copyPattern(slot);
                            },
                            plainButtonStyle()});
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    // The current slot's row leaves out the copy button, as the source and target would be the
    // same pattern.
    return HStack({open,
                   Text(std::to_string(document.patterns[static_cast<std::size_t>(slot)].length) + " steps")
                       .foreground(OrvekPalette::textSecondary),
                   Spacer(0), When(!current, copy)},
                  9, VAlign::center)
        .padding(EdgeInsets{5, 9, 5, 9})
        .background(Fill(OrvekPalette::well, shape));
}
