/*
 * Turns a text, its font and its wrapping rules into a Pango layout, then measures that layout or
 * draws it with cairo. Measuring and drawing build their layouts with the same function, in one
 * shared context, so a box sized from a measurement fits what is drawn later. Each keeps its own
 * static cache, keyed by the whole text description: one holds finished sizes, the other the
 * laid-out text itself. The caches take no lock, so callers have to stay on one thread.
 */
#include "platform/ui/text.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace orvek::ui {

// The numbers are on Pango's weight scale, where thin (100) is lighter than ultralight (200). A
// value outside the enum falls through to regular, 400.
int numericWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::ultraLight: return 200;
    case FontWeight::thin: return 100;
    case FontWeight::light: return 300;
    case FontWeight::regular: return 400;
    case FontWeight::medium: return 500;
    case FontWeight::semibold: return 600;
    case FontWeight::bold: return 700;
    case FontWeight::heavy: return 800;
    case FontWeight::black: return 900;
  }
  return 400;
}

std::string fontFamily(FontDesign design) {
  return design == FontDesign::monospaced ? "JetBrains Mono,monospace" : "Inter";
}

namespace {

// Built on the first call and kept for the life of the process. With metric hinting, outline
// hinting and glyph rounding off, advances stay fractional and do not snap to whole pixels, so a
// width measured here also holds when the text is drawn at another scale.
PangoContext* sharedContext() {
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(c, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(c, FALSE);
    return c;
  }();
  return context;
}

// A layout is a GObject: dropping the reference, not delete, is what frees it.
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};

std::unique_ptr<PangoLayout, LayoutDeleter> makeLayout(const TextLayout& t) {
  PangoLayout* layout = pango_layout_new(sharedContext());
  PangoFontDescription* desc = pango_font_description_from_string(fontFamily(t.font.design).c_str());
  pango_font_description_set_weight(desc, PangoWeight(numericWeight(t.font.weight)));
  // An absolute size is in device units rather than typographic points, so the font's size does
  // not depend on a screen resolution setting. Size 13 becomes 13 * 1024 Pango units.
  pango_font_description_set_absolute_size(desc, t.font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  PangoAttrList* attrs = pango_attr_list_new();
  if (t.font.tracking != 0)
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(t.font.tracking * PANGO_SCALE)));
  if (t.font.monospacedDigits) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  pango_layout_set_text(layout, t.text.c_str(), int(t.text.size()));
  if (t.width) {
    // Pango breaks lines counting the letter spacing after the last letter, which the measured
    // width leaves out: without that slack, tracked text offered its own width would wrap.
    double slack = std::max(0.0, t.font.tracking);
    // Pango units, the same as the line extents compared with it below.
    const int width = int((std::max(0.0, *t.width) + slack) * PANGO_SCALE);
    pango_layout_set_width(layout, width);
    // Lines break between words only; a word wider than the line ends the text there, cut
    // with an ellipsis, instead of being split (and hyphenated) inside.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int lines = t.lineLimit;
    // Asking for the line count lays the text out while ellipsizing is still off, so an overlong
    // word shows its full width. With a limit of 3 and a second line too wide, lines becomes 2 and
    // the text ends there with an ellipsis.
    const int count = pango_layout_get_line_count(layout);
    for (int i = 0; i < count && (lines <= 0 || i < lines); ++i) {
      PangoRectangle logical;
      pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, i), nullptr, &logical);
      if (logical.width > width) {
        lines = i + 1;
        break;
      }
    }
    if (lines > 0) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      // A negative height is a number of lines to Pango; a positive one would be a height in Pango
      // units.
      pango_layout_set_height(layout, -lines);
    }
  } else {
    pango_layout_set_width(layout, -1);
  }
  switch (t.alignment) {
    case HAlign::leading: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case HAlign::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case HAlign::trailing: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
  }
  return std::unique_ptr<PangoLayout, LayoutDeleter>(layout);
}

}  // namespace

// Returns the logical size, which covers the advances and the line height rather than the inked
// pixels. An empty text is 0 wide but keeps the height of a line.
Size measureText(const TextLayout& t) {
  using Key = std::tuple<std::string, double, int, int, bool, double, double, int, int>;
  static std::map<Key, Size> cache;
  // Every field that shapes the layout has to be in this key, and in the one in showText: a field
  // left out would hand back the size of a different text. An absent width is stored as -1.
  Key key{t.text, t.font.size, int(t.font.weight), int(t.font.design), t.font.monospacedDigits,
          t.font.tracking, t.width ? *t.width : -1.0, t.lineLimit, int(t.alignment)};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto layout = makeLayout(t);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  double w = double(logical.width) / PANGO_SCALE;
  double h = double(logical.height) / PANGO_SCALE;
  if (t.text.empty()) w = 0;
  // Measured widths are rounded up to a hundredth so that a line offered its own width fits.
  Size s{std::ceil(w * 100) / 100, std::ceil(h * 100) / 100};
  // Rounding up can pass the offered width: 41.237 becomes 41.24 and is cut back to 41.237, so the
  // result does not exceed what the parent gave.
  if (t.width && s.width > *t.width) s.width = *t.width;
  if (cache.size() > 20000) cache.clear();
  cache.emplace(key, s);
  return s;
}

void showText(cairo_t* cr, const TextLayout& t, Point origin) {
  // Laying text out (itemising, shaping) costs far more than drawing it: layouts are kept.
  using Key = std::tuple<std::string, double, int, int, bool, double, double, int, int>;
  static std::map<Key, std::unique_ptr<PangoLayout, LayoutDeleter>> layouts;
  Key key{t.text, t.font.size, int(t.font.weight), int(t.font.design), t.font.monospacedDigits,
          t.font.tracking, t.width ? *t.width : -1.0, t.lineLimit, int(t.alignment)};
  auto it = layouts.find(key);
  if (it == layouts.end()) {
    // Emptied before the insertion, so that the iterator taken from emplace stays valid. Clearing
    // unrefs each kept layout.
    if (layouts.size() > 4096) layouts.clear();
    it = layouts.emplace(key, makeLayout(t)).first;
  }
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, it->second.get());
}

// The result can have another byte length than the input, as when a sharp s becomes SS, so byte
// offsets into the original do not carry over.
std::string uppercased(const std::string& text) {
  gchar* up = g_utf8_strup(text.c_str(), gssize(text.size()));
  std::string result(up);
  g_free(up);
  return result;
}

}  // namespace orvek::ui
