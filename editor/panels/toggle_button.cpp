/*
 * Builds a letter button of fixed size whose lit style and selected trait both come from `on`, so
 * what is seen and what is announced agree.
 */
#include "editor/panels/toggle_button.h"

#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "platform/ui/controls.h"

using namespace orvek::ui;

Node laneToggleButton(std::string letter, double width, double height, bool on, std::string label,
                      std::function<void()> action) {
    // The trait is removed as well as added, so an unlit button can't keep it.
    return Node(Button{Text(std::move(letter)).frame(width, height), std::move(action),
                       PelmarButtonStyle{on, OrvekPalette::accentOrange, false}.style()})
        .accessibilityLabel(std::move(label))
        .accessibilityAddTraits(on ? Trait::selected : 0u)
        .accessibilityRemoveTraits(on ? 0u : Trait::selected);
}
