/*
 * Builds one effect row from the document's amount for its index: the amount is read once per
 * build, and that value decides the colours, the power button's label and what a press does.
 * Presses and slider moves go out through the controller, which the handlers hold weakly, and a
 * change of the observed amount makes the row build again. Whether the row is open is the owner's
 * state.
 */
#include "editor/panels/orvek_effect_row.h"

#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

float OrvekEffectRow::amount() const {
    const auto& values = controls->document->sound.effects;
    // An index outside the effect list reads as 0, so the row then shows as off.
    return index >= 0 && index < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(index)] : 0;
}

void OrvekEffectRow::togglePower(float current) const {
    // The previous amount is not kept: 0.8 goes to 0, and the next press gives 0.5.
    controls->setEffect(index, current > 0 ? 0.0 : defaultAmount);
}

Node OrvekEffectRow::body(BuildContext& context) const {
    const OrvekEffectRow row = *this;
    // The row is captured by value, so the observer does not depend on this object's lifetime.
    observe(context, controls->document, [row](const OrvekDocument&) { return row.amount(); }); // its effect's amount
    const Effect effect = effects[static_cast<std::size_t>(index < 0 || index > 2 ? 0 : index)];
    const std::string name = effect.name;
    const float a = amount();
    const bool on = a > 0;
    std::weak_ptr<OrvekControls> weak = controls;
    const std::int64_t i = index;

    Node power = Node(Button{Symbol("power")
                                 .foreground(on ? OrvekPalette::accentPurple : OrvekPalette::textTertiary)
                                 .frame(24, 30),
                             [weak, i, a] {
                                 // togglePower uses just the controller and the index, so a
                                 // temporary row with the other members blank is enough.
                                 if (auto c = weak.lock()) OrvekEffectRow{c, i, false, {}}.togglePower(a);
                             },
                             plainButtonStyle()})
                     .accessibilityLabel((on ? "Disable " : "Enable ") + name);

    Node expandLabel = HStack({Text(name).font(Font::system(11, FontWeight::semibold)), Spacer(3),
                               Symbol(effect.symbol).foreground(OrvekPalette::accentPurple.opacity(on ? 0.9 : 0.33)),
                               Symbol(expanded ? "chevron.up" : "chevron.down")
                                   .font(Font::system(8, FontWeight::semibold))
                                   .foreground(OrvekPalette::textSecondary)})
                           .padding(EdgeInsets{0, 0, 0, 8})
                           .frame(std::nullopt, 30)
                           .contentShape();
    Node expand = Node(Button{expandLabel, toggleExpanded, plainButtonStyle()}).accessibilityLabel(name + " amount");

    std::vector<Node> rows{HStack({power, expand}, 5)};
    // The getter returns the amount captured at this build, so a new one shows after the next
    // build.
    Binding<double> value{[a] { return static_cast<double>(a); },
                          [weak, i](double v) {
                              if (auto c = weak.lock()) c->setEffect(i, v);
                          }};
    rows.push_back(When(expanded, Node(Slider{value, 0, 1, std::nullopt, name})
                                      .tint(OrvekPalette::accentPurple)
                                      .padding(EdgeInsets{0, 8, 7, 8})));
    const Shape shape = Shape::roundedRectangle(5, CornerStyle::continuous);
    return VStack(std::move(rows), 2)
        .background(Fill(OrvekPalette::controlBase.opacity(0.53), shape))
        .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1).allowsHitTesting(false));
}
