#pragma once

#include <string>

namespace orvek::ui {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced };

// The system font (Inter) at a size, weight and design. `monospacedDigits` keeps digits at one
// width; `tracking` adds space between letters, in points.
struct Font {
  double size = 13;
  FontWeight weight = FontWeight::regular;
  FontDesign design = FontDesign::standard;
  bool monospacedDigits = false;
  double tracking = 0;

  static Font system(double size, FontWeight weight = FontWeight::regular,
                     FontDesign design = FontDesign::standard) {
    return {size, weight, design, false, 0};
  }
  // Text styles of the platform, at their default sizes.
  static Font body() { return system(13); }
  static Font callout() { return system(12); }
  static Font caption() { return system(10); }
  static Font caption2() { return system(10); }
  static Font footnote() { return system(10); }
  static Font headline() { return system(13, FontWeight::bold); }
  static Font title3() { return system(15); }
  static Font title2() { return system(17); }
  static Font title() { return system(22); }

  Font weighted(FontWeight w) const { Font f = *this; f.weight = w; return f; }
  Font bold() const { return weighted(FontWeight::bold); }
  Font monospacedDigit() const { Font f = *this; f.monospacedDigits = true; return f; }
  Font monospaced() const { Font f = *this; f.design = FontDesign::monospaced; return f; }
  Font tracked(double t) const { Font f = *this; f.tracking = t; return f; }
  friend bool operator==(const Font&, const Font&) = default;
};

// CSS-style numeric weight (100 to 900).
int numericWeight(FontWeight weight);
std::string fontFamily(FontDesign design);

}  // namespace orvek::ui
