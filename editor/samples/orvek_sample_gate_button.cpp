/*
 * Turns pointer, Space key, accessibility, focus and removal events into alternating onGate(true)
 * and onGate(false) calls. They all end in one closure, `hold`, which drops an event that would
 * not change the held state. The symbol, colours and accessibility value follow that same state.
 */
#include "editor/samples/orvek_sample_gate_button.h"

#include "editor/widgets/palette.h"

using namespace orvek::ui;

Node OrvekSampleGateButton::body(BuildContext& context) const {
    // `held` is the button's own record of whether it holds the pad; `pointerDown` whether the
    // pointer presses it.
    const State<bool> held = context.state<bool>("held", false);
    const State<bool> pointerDown = context.state<bool>("pointerDown", false);
    const auto report = onGate;
    const auto hold = [held, report](bool down) {
        if (held.get() == down) return;
        // Stored before the report, so a callback that leads back here already finds the new
        // state.
        held.set(down);
        if (report) report(down);
    };
    const auto pointerIs = [pointerDown, hold](bool down) {
        // A press reports a change for each movement. If losing focus has ended the hold while the
        // pointer is still down, this check stops the next movement from starting it again.
        if (pointerDown.get() == down) return;
        pointerDown.set(down);
        hold(down);
    };
    const DragGesture press{0, [pointerIs](const DragValue&) { pointerIs(true); },
                            [pointerIs](const DragValue&) { pointerIs(false); }};
    // Repeated downs while Space is held change nothing, because `hold` ignores an equal value.
    const KeyPressHandler space{"space", {KeyPhase::down, KeyPhase::up}, [hold](const KeyEvent& event) {
                                    hold(event.phase == KeyPhase::down);
                                    return true;
                                }};

    const bool on = held.get();
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    return Symbol(on ? "stop.fill" : "playpause.fill")
        .font(Font::caption2().weighted(FontWeight::semibold))
        .foreground(on ? OrvekPalette::textPrimary : OrvekPalette::textSecondary)
        .frame(44, 44)
        .background(Fill(on ? OrvekPalette::accentPurple.opacity(0.33) : OrvekPalette::panel, shape))
        .contentShape(shape)
        .onDrag(press)
        .onKeyPress(space)
        .focusable()
        .onFocusChange([held, hold](bool focused) {
            if (!focused && held.get()) hold(false);
        })
        .onDisappear([held, hold] {
            if (held.get()) hold(false);
        })
        .accessibilityElement(AccessibilityChildren::ignore)
        .accessibilityAddTraits(Trait::button)
        .accessibilityLabel(label)
        .accessibilityValue(on ? "Gated, playing" : "Gated, stopped")
        .accessibilityHint("Activate once to hold, then again to release.")
        .accessibilityAction([held, hold] { hold(!held.get()); });
}
