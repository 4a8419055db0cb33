/*
 * Builds a text tab as a plain button whose label carries the whole look; the owner must rebuild
 * it with a new selected flag after the action.
 */
#include "editor/widgets/pelmar_tab.h"

#include "platform/ui/controls.h"

using namespace orvek::ui;

Node PelmarTab::body(BuildContext&) const {
  Node label = Text(title)
                   .textCaseUpper()
                   .font(Font::system(11, selected ? FontWeight::bold : FontWeight::semibold))
                   .foreground(selected ? tint : OrvekPalette::textSecondary)
                   .padding(EdgeInsets{0, 12, 0, 12})
                   .frame(FlexFrame{.minHeight = 30})
                   .contentShape();
  if (selected) {
    // The underline is an overlay, so selecting a tab does not make it taller, and it takes no
    // touches from the button.
    Node underline = Fill(tint).frame(std::nullopt, 1.5).shadow(tint.opacity(0.8), 5, 0, 1).allowsHitTesting(false);
    label = label.overlay(underline, Alignment::bottom());
  }
  return Node(Button{label, action, plainButtonStyle()})
      .accessibilityLabel(title)
      .accessibilityAddTraits(selected ? Trait::selected : 0u)
      .accessibilityRemoveTraits(selected ? 0u : Trait::selected);
}
