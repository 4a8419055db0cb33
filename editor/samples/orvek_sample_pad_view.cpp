/*
 * Turns the pad states into a tree of nodes, and presses into calls of the view's callbacks. body
 * builds the eight cells and the stop button through following, which decides whether isPlaying
 * comes from the given state or from the live mask. Each cell then picks its control from the
 * source, the mode and isPlaying. Handlers hold copies of their callback and pad index, and an
 * empty callback is skipped. No state is changed here, so a press shows only when the view is
 * built again or the mask changes.
 */
#include "editor/samples/orvek_sample_pad_view.h"

#include <algorithm>
#include <string>

#include "editor/samples/orvek_sample_gate_button.h"
#include "editor/samples/orvek_sample_pad_editor.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"
#include "storage/decoded_audio.h"

using namespace orvek::ui;
using Source = OrvekSamplePadState::Source;
using Mode = OrvekSamplePadState::Mode;

namespace {

// The symbol of a cell's stop or trigger button, its whole 44-point square taking the press.
Node cellIcon(const std::string& symbol) {
    return Symbol(symbol).font(Font::caption2().weighted(FontWeight::semibold)).frame(44, 44).contentShape();
}

// A pad whose file is missing still carries a name, and the cell shows it; for the other kinds the
// cell falls back on the status text.
bool hasName(const Source& source) { return source.kind == Source::Kind::ready || source.kind == Source::Kind::missing; }

} // namespace

// The extensions are copied from the audio_import list instead of being repeated here, so a change
// of that list reaches the file type too.
FileType OrvekSamplePadView::importableAudio() {
    const auto& extensions = orvek::audio_import::acceptedExtensions;
    return {"public.audio", std::vector<std::string>(extensions.begin(), extensions.end())};
}

// Returns a copy. The range check comes before the cast because a negative index would turn into a
// huge unsigned one. With only three states in the list, pads 3 to 7 get the default state and the
// grid still has eight cells.
OrvekSamplePadState OrvekSamplePadView::pad(std::int64_t i) const {
    if (i < 0 || i >= static_cast<std::int64_t>(pads.size())) return {};
    return pads[static_cast<std::size_t>(i)];
}

// An index of 9 gives 7 and -1 gives 0. body, cell and bankStopButton all read the selection
// through this method, so the highlight, the editor and the stop button agree on one pad.
std::int64_t OrvekSamplePadView::selected() const { return std::clamp<std::int64_t>(selectedPad, 0, 7); }

Node OrvekSamplePadView::body(BuildContext&) const {
    const std::int64_t k = selected();
    // The content functions below can run again after body has returned, whenever the mask
    // changes, so they capture this copy and not `this`.
    const OrvekSamplePadView view = *this;
    Node header = HStack({Symbol("waveform"), Text("SAMPLES")}, 4, VAlign::center)
                      .font(Font::caption().bold().tracked(1))
                      .foreground(OrvekPalette::accentPurple)
                      .accessibilityElement(AccessibilityChildren::combine)
                      .accessibilityAddTraits(Trait::header);
    std::vector<Node> cells;
    for (std::int64_t n = 0; n < 8; ++n) {
        cells.push_back(following(n, [view, n](const OrvekSamplePadState& state) { return view.cell(n, state); }));
    }
    Node grid = Grid({GridItem::adaptive(132, kInfinity, 6)}, std::move(cells), 6, Alignment::center());
    const auto importing = onImport;
    const auto editing = onEdit;
    // The editor takes pad(k) directly and not through following: its isPlaying is the one in
    // `pads`, and a change of the mask alone does not build it again.
    Node editor = OrvekSamplePadEditor{k, pad(k),
                                       [importing, k] {
                                           if (importing) importing(k);
                                       },
                                       [editing, k](const OrvekSamplePadEdit& edit) {
                                           if (editing) editing(k, edit);
                                       }};
    Node stop = following(k, [view](const OrvekSamplePadState& state) { return view.bankStopButton(state); });
    return VStack({header, grid, editor, stop}, 10, HAlign::leading)
        .padding(9)
        .accessibilityElement(AccessibilityChildren::contain)
        .accessibilityIdentifier("orvek-samples-bank");
}

// Without a mask the content is built once from the given state. With one, Live reduces the mask
// to this pad's bit: for n = 2 and mask 5 (binary 101), 5 >> 2 is 1, so the pad is playing. Only
// isPlaying is replaced; the rest stays as captured at build time. The mask is borrowed, not owned
// by the view.
Node OrvekSamplePadView::following(std::int64_t n, std::function<Node(const OrvekSamplePadState&)> content) const {
    OrvekSamplePadState state = pad(n);
    if (!soundingPads) return content(state);
    return Live(*soundingPads, [n](std::uint32_t mask) { return (mask >> n & 1u) != 0; },
                [state, content](bool playing) {
                    OrvekSamplePadState shown = state;
                    shown.isPlaying = playing;
                    return content(shown);
                });
}

// The select button and the pad's control are siblings, so pressing the control reports no
// selection. Callers pass the state from following, not pads[n], because its isPlaying may come
// from the mask.
Node OrvekSamplePadView::cell(std::int64_t n, const OrvekSamplePadState& state) const {
    const bool isSelected = n == selected();
    const std::string number = std::to_string(n + 1);
    const std::string name = hasName(state.source) ? state.source.name : state.source.statusText();
    Node label = VStack({Text("PAD " + number)
                             .font(Font::caption2().bold())
                             .foreground(isSelected ? OrvekPalette::accentPurple : OrvekPalette::textSecondary),
                         Text(name)
                             .font(Font::caption().weighted(FontWeight::semibold))
                             .foreground(OrvekPalette::textPrimary)
                             .lineLimit(1)},
                        3, HAlign::leading)
                     .padding(EdgeInsets{0, 5, 0, 0})
                     .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 44, .alignment = Alignment::leading()})
                     .contentShape();
    const auto select = onSelect;
    Node selectButton = Node(Button{label,
                                    [select, n] {
                                        if (select) select(n);
                                    },
                                    plainButtonStyle()})
                            .accessibilityLabel("Select sample pad " + number)
                            .accessibilityValue(state.source.statusText())
                            .accessibilityIdentifier("orvek-sample-select-" + number);
    selectButton = isSelected ? selectButton.accessibilityAddTraits(Trait::selected)
                              : selectButton.accessibilityRemoveTraits(Trait::selected);
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    // The border is laid over both buttons, so it has to let presses through; otherwise it could
    // take them.
    return HStack({selectButton, cellControl(n, state)}, 4, VAlign::center)
        .padding(4)
        .background(Fill(isSelected ? OrvekPalette::accentPurple.opacity(0.16) : OrvekPalette::controlBase, shape))
        .overlay(StrokeBorder(shape, isSelected ? OrvekPalette::accentPurple.opacity(0.7) : OrvekPalette::hairline, 1)
                     .allowsHitTesting(false));
}

// The order of the cases matters: a sounding one-shot pad gets a stop button, a ready gated pad a
// hold button, and whatever remains a play button that is disabled unless the source is ready.
Node OrvekSamplePadView::cellControl(std::int64_t n, const OrvekSamplePadState& state) const {
    const std::string number = std::to_string(n + 1);
    const bool ready = state.source.kind == Source::Kind::ready;
    // This case does not ask for a ready source, so a one-shot pad that still sounds can be
    // stopped even when its source is no longer ready.
    if (state.isPlaying && state.mode == Mode::oneShot) {
        const auto stop = onStop;
        return Node(Button{cellIcon("stop.fill"),
                           [stop, n] {
                               if (stop) stop(n);
                           },
                           PelmarButtonStyle{true, OrvekPalette::accentPurple, false}.style()})
            .accessibilityLabel("Stop sample pad " + number)
            .accessibilityIdentifier("orvek-sample-stop-" + number);
    }
    // A gated pad keeps this button while it sounds, because the release of the hold must reach
    // the same button that took the press. Its separate stop button is the one from
    // bankStopButton. The id falls back on the source's name when there is no asset identity.
    if (ready && state.mode == Mode::gated) {
        const auto gate = onGate;
        // A new sample on the pad is a new button: the old one leaves, releasing its hold.
        return Node(OrvekSampleGateButton{"Trigger sample pad " + number,
                                          [gate, n](bool down) {
                                              if (gate) gate(n, down);
                                          }})
            .accessibilityIdentifier("orvek-sample-trigger-" + number)
            .id(state.assetIdentity.value_or(state.source.name));
    }
    const auto trigger = onTrigger;
    return Node(Button{cellIcon("play.fill"),
                       [trigger, n] {
                           if (trigger) trigger(n);
                       },
                       PelmarButtonStyle{false, OrvekPalette::accentPurple, false}.style()})
        .help("Trigger sample pad")
        .accessibilityLabel("Trigger sample pad " + number)
        .accessibilityIdentifier("orvek-sample-trigger-" + number)
        .disabled(!ready);
}

// A one-shot pad has its stop button in the cell, so this one is for gated pads only. The pad
// number comes from selected(), not from the state, so the caller must pass the selected pad's
// state, as body does.
Node OrvekSamplePadView::bankStopButton(const OrvekSamplePadState& state) const {
    if (state.mode != Mode::gated || !state.isPlaying) return Empty();
    const std::int64_t k = selected();
    const auto stop = onStop;
    return Node(Button{HStack({Symbol("stop.fill"), Text("Stop Pad " + std::to_string(k + 1))}, 4, VAlign::center),
                       [stop, k] {
                           if (stop) stop(k);
                       },
                       borderedButtonStyle()})
        .accessibilityIdentifier("orvek-sample-stop-" + std::to_string(k + 1));
}

// The main view's place for the bank: the controller's states, with the sounding pads followed
// cell by cell.
Node OrvekView::samplePadView(std::vector<OrvekSamplePadState> pads, std::int64_t selectedPad,
                              SamplePadActions actions) const {
    // The values are matched to the members by position. onSelect, onTrigger, onStop and onImport
    // share one type, so swapping two of them would still compile and connect the wrong action.
    // The mask is passed as a pointer into controls, which must outlive its use.
    return OrvekSamplePadView{std::move(pads),
                              selectedPad,
                              std::move(actions.onSelect),
                              std::move(actions.onTrigger),
                              std::move(actions.onStop),
                              std::move(actions.onImport),
                              std::move(actions.onGate),
                              std::move(actions.onEdit),
                              &controls->playingSamplePads};
}
