/*
 * Builds the macro panel from the sound's macro values: a tabbed part with knobs and an XY pad,
 * the kit's grooves or the lane's layers, and beside or below it the quick ideas. The knobs and
 * the pad show and edit the same macros, the pad taking macro 0 horizontally and macro 1
 * vertically. Drawing and dragging share one inset mapping, so the dot lands under the pointer.
 * Handlers hold the controller weakly and do nothing once it is gone; the new values come back
 * through the observed document.
 */
#include "editor/panels/orvek_macros.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "editor/panels/orvek_layers.h"
#include "editor/panels/sound_writes.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_knob.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// The inset must exceed the dot's radius of 4, or the dot would be cut off at the extremes.
// dotCentre and padFraction both use it and must stay inverse to each other.
constexpr double padInset = 8;

// An offset into the pad's inset area as a fraction of it, 0 to 1 (0 when not a number).
double padFraction(double position, double length) {
    double x = position - padInset;
    // A length of 116 leaves 100 usable, so position 33 gives 25 / 100 = 0.25. With less than 1
    // usable the division is skipped, as it could divide by zero or flip the sign; the clamp below
    // still bounds the result.
    if (length - 2 * padInset >= 1) x /= length - 2 * padInset;
    // This must come before the clamp, which would pass a NaN through into the sound.
    if (std::isnan(x)) return 0;
    return std::clamp(x, 0.0, 1.0);
}

Node hairlineRule(double verticalMargin) {
    return Fill(OrvekPalette::hairline).frame(1, std::nullopt).paddingVertical(verticalMargin);
}

} // namespace

std::string OrvekMacros::rawValue(Mode mode) {
    switch (mode) {
    case Mode::macros: return "Macros";
    case Mode::browse: return "Browse";
    case Mode::layers: return "Layers";
    }
    return {};
}

std::optional<OrvekMacros::Mode> OrvekMacros::mode(std::string_view rawValue) {
    for (Mode m : modes) {
        // The search goes through rawValue, so the titles are written in one place; case matters.
        if (OrvekMacros::rawValue(m) == rawValue) return m;
    }
    return std::nullopt;
}

Point OrvekMacros::dotCentre(Size size, double punch, double tone) {
    // Tone is turned over because y grows downward and a high tone belongs at the top. On a 116 by
    // 116 pad, punch 0.25 and tone 0.75 put the dot at (33, 33).
    return {punch * (size.width - 2 * padInset) + padInset, (size.height - 2 * padInset) * (1 - tone) + padInset};
}

std::pair<double, double> OrvekMacros::padValues(Point location, Size size) {
    // The inverse of dotCentre: (33, 33) on a 116 by 116 pad gives back punch 0.25 and tone 0.75.
    // A pointer dragged past an edge stays at that edge's value, 0 or 1.
    return {padFraction(location.x, size.width), 1 - padFraction(location.y, size.height)};
}

void OrvekMacros::dragPad(OrvekControls& controls, Point location, Size size) {
    const auto [punch, tone] = padValues(location, size);
    // Both macros are changed in one copy of the sound and written together, so one drag step is
    // one write and no state with just one of them moved is passed on.
    OrvekSound sound = controls.document->sound;
    // A sound without both macros is left as it is, and nothing is written.
    if (sound.macros.size() < 2) return;
    sound.macros[0] = static_cast<float>(punch);
    sound.macros[1] = static_cast<float>(tone);
    writeSound(controls, std::move(sound));
}

void OrvekMacros::drawPad(GraphicsContext& g, Size size, double punch, double tone) {
    const double w = size.width, h = size.height;
    Path cross;
    cross.moveTo({w / 2, 0}).lineTo({w / 2, h}).moveTo({0, h / 2}).lineTo({w, h / 2});
    g.stroke(cross, OrvekPalette::hairline, StrokeStyle{1});
    const Point c = dotCentre(size, punch, tone);
    // The shadow is set after the cross is stroked, so just the dot glows, and it is cleared again
    // so that it does not affect later drawing.
    g.setShadow(Shadow{OrvekPalette::accentOrange.opacity(0.9), 8, 0, 0});
    g.fill(Path::circle(Rect{c.x - 4, c.y - 4, 8, 8}), OrvekPalette::accentOrange);
    g.setShadow(std::nullopt);
}

std::string OrvekMacros::tempoText(std::int64_t tempo) { return std::to_string(tempo) + " BPM"; }

Node OrvekMacros::macroKnob(std::size_t index) const {
    const Macro macro = macros[index];
    const auto& values = controls->document->sound.macros;
    // A macro the sound does not hold shows as 0.
    const double value = index < values.size() ? values[index] : 0;
    std::weak_ptr<OrvekControls> weak = controls;
    const auto i = static_cast<std::int64_t>(index);
    return PelmarKnob{macro.name, "", value, {0, 1}, macro.reset, OrvekPalette::accentOrange, compact ? 39.0 : 49.0, false,
                      [weak, i](double v) {
                          if (auto c = weak.lock()) c->setMacro(i, v);
                      }};
}

Node OrvekMacros::pad() const {
    const auto& values = controls->document->sound.macros;
    const double punch = values.size() > 0 ? values[0] : 0;
    const double tone = values.size() > 1 ? values[1] : 0;
    std::weak_ptr<OrvekControls> weak = controls;
    DragGesture drag;
    // With no minimum distance, a press alone moves the dot, without waiting for the pointer to
    // travel.
    drag.minimumDistance = 0;
    drag.onChanged = [weak](const DragValue& d) {
        // The location and the size come from the same drag event, so the mapping fits the pad's
        // size at that moment, not at the build.
        if (auto c = weak.lock()) dragPad(*c, d.location, d.size);
    };
    const Shape shape = Shape::roundedRectangle(7, CornerStyle::continuous);
    // A transparent layer takes the drags over the whole pad. It is the last overlay, and the
    // border below it opts out of hit testing.
    Node touch = Fill(Color::clear()).contentShape().onDrag(drag);
    return Canvas([punch, tone](GraphicsContext& g, Size s) { drawPad(g, s, punch, tone); })
        .background(Fill(OrvekPalette::well, shape))
        .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1).allowsHitTesting(false))
        .overlay(touch)
        .accessibilityHidden()
        .help("Drag horizontally for Punch and vertically for Tone.");
}

Node OrvekMacros::grooveRow(const OrvekControls::FactoryGroove& groove) const {
    std::weak_ptr<OrvekControls> weak = controls;
    // The id is copied because the handler outlives the groove reference, which is good just for
    // the caller's loop.
    const std::int64_t id = groove.id;
    Node label = HStack({Text(groove.name), Spacer(),
                         Text(tempoText(groove.tempo)).font(Font::system(12, FontWeight::medium).monospacedDigit())
                             .foreground(OrvekPalette::textSecondary)})
                     .paddingHorizontal(8)
                     .frame(FlexFrame{.minHeight = 33});
    return Button{label,
                  [weak, id] {
                      if (auto c = weak.lock()) c->loadFactoryGroove(id);
                  },
                  PelmarButtonStyle{false, OrvekPalette::accentOrange, false}.style()};
}

Node OrvekMacros::modeContent(State<Mode> mode) const {
    std::vector<Node> tabs;
    for (Mode m : modes) {
        tabs.push_back(PelmarTab{rawValue(m), *mode == m, OrvekPalette::accentOrange, [mode, m] { mode.set(m); }});
    }
    // The spacer takes up the remaining width, which keeps the tabs at the left.
    tabs.push_back(Spacer(0));
    std::vector<Node> column{HStack(std::move(tabs), 3)
                                 .overlay(Fill(OrvekPalette::hairline).frame(std::nullopt, 1).allowsHitTesting(false),
                                          Alignment::bottom())};
    switch (*mode) {
    case Mode::macros: {
        std::vector<Node> knobs;
        for (std::size_t i = 0; i < macros.size(); ++i) {
            knobs.push_back(macroKnob(i).frame(FlexFrame{.maxWidth = kInfinity}));
        }
        // The compact panel leaves out the rule and the pad; Punch and Tone can still be set there
        // with their knobs.
        knobs.push_back(When(!compact, hairlineRule(7)));
        knobs.push_back(When(!compact, pad().frame(padWidth, padHeight)));
        column.push_back(HStack(std::move(knobs), compact ? 4 : 6).paddingVertical(compact ? 5 : 2).id("macros"));
        break;
    }
    case Mode::browse: {
        Node libraryLabel = HStack({Symbol("music.note.list"), Text("Genre library")})
                                .frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()})
                                .paddingHorizontal(8)
                                .frame(FlexFrame{.minHeight = 29});
        column.push_back(Node(Button{libraryLabel, onOpenLibrary, PelmarButtonStyle{true, OrvekPalette::accentOrange, false}.style()})
                             .id("library"));
        for (const auto& groove : controls->factoryGrooves()) {
            // The id follows the groove and not its position, so a row keeps its identity when the
            // list changes.
            column.push_back(grooveRow(groove).id("groove-row-" + std::to_string(groove.id)));
        }
        break;
    }
    // The layer list observes the kit and the lane's name itself, so the body here need not.
    case Mode::layers:
        column.push_back(Node(OrvekLayers{controls, lane}).id("layers"));
        break;
    }
    return VStack(std::move(column), 6, HAlign::leading);
}

Node OrvekMacros::quickIdeas() const {
    std::weak_ptr<OrvekControls> weak = controls;
    // Makes the handler for one idea; the menu item and the chip of an idea both use it, so they
    // do the same.
    auto apply = [weak](OrvekControls::Idea idea) {
        return [weak, idea] {
            if (auto c = weak.lock()) c->applyIdea(idea);
        };
    };
    std::vector<MenuItem> items;
    std::vector<Node> chips;
    const Shape capsule = Shape::capsule(CornerStyle::continuous);
    // The menu and the chips are filled in one pass, so they offer the same ideas in the same
    // order.
    for (OrvekControls::Idea idea : OrvekControls::allIdeas) {
        const std::string title(OrvekControls::rawValue(idea));
        items.push_back(MenuItem::button(title, apply(idea)));
        Node chipLabel = Text(title)
                             .font(Font::system(8, FontWeight::semibold))
                             .lineLimit(1)
                             .paddingHorizontal(5)
                             .frame(FlexFrame{.minHeight = 24})
                             .background(Fill(OrvekPalette::controlBase.opacity(0.8), capsule))
                             .contentShape();
        chips.push_back(Node(Button{chipLabel, apply(idea), plainButtonStyle()}).foreground(OrvekPalette::textSecondary));
    }
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    Node menuLabel = HStack({Symbol("die.face.5").font(Font::system(13)),
                             Text("Vary Pattern").font(Font::system(11, FontWeight::medium)), Spacer(1),
                             Symbol("chevron.down").font(Font::system(8))})
                         .foreground(OrvekPalette::textPrimary)
                         .paddingHorizontal(9)
                         .frame(std::nullopt, 31)
                         .background(Fill(OrvekPalette::controlBase.opacity(0.8), shape));
    return VStack({Text("Quick Ideas").font(Font::system(11, FontWeight::semibold)),
                   Node(Menu{menuLabel, std::move(items)}).accessibilityLabel("Vary Pattern"), HStack(std::move(chips), 4)},
                  8, HAlign::leading);
}

Node OrvekMacros::body(BuildContext& context) const {
    // The macros' values and the kit's grooves.
    observe(context, controls->document, [](const OrvekDocument& d) { return std::tuple(d.sound.macros, d.kit); });
    // The chosen tab is view state and not part of the document, so switching tabs edits nothing
    // in the song.
    auto mode = context.state<Mode>("mode", Mode::macros);
    // The compact panel stacks its two parts with a rule between them. The wide one sets them side
    // by side: the ideas keep a fixed width of 225 and the tabbed part takes the rest.
    if (compact) {
        return VStack({modeContent(mode), Fill(OrvekPalette::hairline).frame(std::nullopt, 1),
                       quickIdeas().frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()})},
                      8)
            .padding(10);
    }
    return HStack({modeContent(mode).frame(FlexFrame{.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::top()}),
                   hairlineRule(12),
                   quickIdeas().frame(FlexFrame{.minWidth = 225, .maxWidth = 225, .alignment = Alignment::leading()})},
                  11)
        .padding(10);
}
