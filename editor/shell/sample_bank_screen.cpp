// The Samples bank screen: the bank selector and "Clear Pad…" over the sample bank view and
// the sequencer of the sample lanes.
#include <algorithm>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/pelmar_panel.h"
#include "platform/ui/controls.h"

using namespace orvek::ui;

Node OrvekView::samplePadTools(std::int64_t pad) const {
    const auto& pads = controls->document.get().samplePads;
    // The tests run left to right and each protects the next: the list must exist, the pad must be
    // inside it, and only then is the entry read.
    const bool holdsSample = pads && pad >= 0 && pad < static_cast<std::int64_t>(pads->size()) &&
                             (*pads)[static_cast<std::size_t>(pad)].has_value();
    std::weak_ptr<ViewState> weak = state;
    Node clear = Node(Button::titled("Clear Pad…",
                                     [weak] {
                                         // The button only raises a flag in the view state; the
                                         // pad itself is not cleared here.
                                         if (auto s = weak.lock()) s->clearingSample = true;
                                     },
                                     borderedButtonStyle()))
                     .disabled(controls->importingSample.get().has_value())
                     .accessibilityIdentifier("orvek-sample-clear");
    return HStack({HStack({bankPicker()}, 3, VAlign::center), Spacer(), When(holdsSample, clear)}, std::nullopt,
                  VAlign::center);
}

Node OrvekView::sampleBankScreen(bool wide, Node samplePadView) const {
    // Lanes 17 to 24 stand for pads 0 to 7, so lane 20 gives pad 3. A lane outside the bank is
    // clamped: lane 3 gives -14, which becomes pad 0.
    const std::int64_t pad = std::clamp<std::int64_t>(state->lane.get() - 17, 0, 7);
    Node tools = samplePadTools(pad).paddingHorizontal(8);
    Node sequencer = sequencerPanel(bankTracks(), binding(&ViewState::lane), wide ? 36 : 40, true, 3).modifier(PelmarPanel{});
    if (wide) {
        // The wide layout puts the pad view at a fixed width of 332 beside the sequencer; the
        // narrow one stacks the two.
        return VStack({tools, HStack({samplePadView.frame(332, std::nullopt), sequencer}, 8, VAlign::top)}, 8,
                      HAlign::leading);
    }
    return VStack({tools, samplePadView, sequencer}, 8, HAlign::leading);
}
