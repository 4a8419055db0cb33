/*
 * Turns a few look settings into a drawn button label, and wraps them as a style object that the
 * toolkit's buttons can hold.
 */
#include "editor/widgets/pelmar_button_style.h"

#include <memory>

using namespace orvek::ui;

namespace {

// Holds its own copy of the look, so the style stays valid after the PelmarButtonStyle it came
// from is gone.
struct Adapter final : ButtonStyle {
  explicit Adapter(PelmarButtonStyle s) : look(s) {}
  PelmarButtonStyle look;
  // This form carries no enabled flag, so the label is drawn as enabled.
  Node makeBody(const Node& label, bool pressed) const override { return look.makeBody(label, pressed); }
  Node makeConfiguredBody(const Node& label, const ButtonConfiguration& c) const override {
    return look.makeBody(label, c.pressed, c.enabled);
  }
};

}  // namespace

Node PelmarButtonStyle::makeBody(const Node& label, bool pressed, bool enabled) const {
  Shape shape = Shape::roundedRectangle(cornerRadius, CornerStyle::continuous);
  Color fill = selected ? tint.opacity(glow ? 0.37 : 0.17) : OrvekPalette::controlBase.opacity(0.76);
  Color shadow = selected && glow ? tint.opacity(0.46) : Color::clear();
  Color border = selected ? tint.opacity(glow ? 0.67 : 0.35) : OrvekPalette::hairline;
  // Disabled is tested first, so a button that is both selected and disabled still gets the
  // tertiary text, though its fill and border stay tinted.
  Color text = !enabled ? OrvekPalette::textTertiary : selected ? OrvekPalette::textPrimary : OrvekPalette::textSecondary;
  return label.foreground(text)
      .background(Fill(fill, shape).shadow(shadow, 7))
      .overlay(StrokeBorder(shape, border, 1).allowsHitTesting(false))
      .opacity(pressed ? 0.73 : 1);
}

ButtonStyleRef PelmarButtonStyle::style() const { return std::make_shared<Adapter>(*this); }
