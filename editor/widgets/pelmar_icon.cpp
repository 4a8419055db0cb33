/*
 * Builds an icon button, framing the symbol before the style is applied because the style adds no
 * padding.
 */
#include "editor/widgets/pelmar_icon.h"

#include "editor/widgets/pelmar_button_style.h"

using namespace orvek::ui;

Node PelmarIcon::body(BuildContext&) const {
  Node label = Symbol(symbol).font(Font::system(13, FontWeight::semibold)).frame(width, height);
  return Node(Button{label, action, PelmarButtonStyle{active, tint, glow}.style()})
      .accessibilityLabel(title)
      .help(title);
}
