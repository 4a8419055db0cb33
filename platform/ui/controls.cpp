/*
 * Builds the standard controls out of simpler nodes. A body reads the current value through its
 * binding, composes the look from it, and attaches handlers that hold a copy of the binding and
 * write the new value back, so the value itself lives with the binding's owner. Menu, Stepper and
 * SegmentedPicker are put together from Button, whose look comes from a ButtonStyle; Toggle and
 * Slider attach their input directly. Only what belongs to the control alone, such as a pressed
 * flag, an open menu or a half-typed number, is kept as state in the BuildContext.
 */
#include "platform/ui/controls.h"

#include <cmath>
#include <cstdio>

namespace orvek::ui {

namespace {

const Color kControlFill = Color::white(0.12);
const Color kControlBorder = Color::white(0.16);
constexpr double knob = 16;  // slider knob diameter

// Changes the look only; it does not stop input.
Node dimmedUnless(const Node& n, bool enabled) { return enabled ? n : n.opacity(kDisabledOpacity); }

// Shows the label as it is and gives no sign of being pressed; only the disabled state is visible.
struct PlainStyle final : ButtonStyle {
  Node makeBody(const Node& label, bool) const override { return label; }
  Node makeConfiguredBody(const Node& label, const ButtonConfiguration& c) const override {
    return dimmedUnless(label, c.enabled);
  }
};

struct BorderedStyle final : ButtonStyle {
  explicit BorderedStyle(bool p) : prominent(p) {}
  bool prominent;
  Node makeBody(const Node& label, bool pressed) const override {
    // Without a configuration the button counts as enabled and takes the tint of a default
    // Environment, not that of its surroundings.
    return makeConfiguredBody(label, ButtonConfiguration{pressed, true, Environment{}.tint});
  }
  Node makeConfiguredBody(const Node& label, const ButtonConfiguration& c) const override {
    // Both variants build the same nodes: the prominent one has a clear border rather than none.
    // The border lies on top of the label, so it is kept out of hit testing.
    Shape shape = Shape::roundedRectangle(6);
    Node body = label.padding(EdgeInsets::symmetric(12, 5))
                    .frame(FlexFrame{.minHeight = 24})
                    .background(Fill(prominent ? Paint(c.tint) : Paint(kControlFill), shape))
                    .overlay(StrokeBorder(shape, prominent ? Color::clear() : kControlBorder, 1).allowsHitTesting(false))
                    .foreground(Color::white(prominent ? 1 : 0.9));
    return dimmedUnless(body, c.enabled).opacity(c.pressed ? 0.7 : 1);
  }
};

}  // namespace

// One instance serves all callers. The static pointer keeps it alive, which is why Button::body
// may hold a plain reference to it.
ButtonStyleRef plainButtonStyle() {
  static auto style = std::make_shared<PlainStyle>();
  return style;
}

ButtonStyleRef borderedButtonStyle(bool prominent) {
  static auto plain = std::make_shared<BorderedStyle>(false);
  static auto filled = std::make_shared<BorderedStyle>(true);
  return prominent ? filled : plain;
}

Node Button::body(BuildContext& context) const {
  // Closes a loop: the handler below stores presses here, and the next body passes the flag to the
  // style through the configuration.
  auto pressed = context.state<bool>("pressed", false);
  const ButtonStyle& look = style ? *style : *plainButtonStyle();
  ButtonConfiguration config{pressed.get(), context.isEnabled(), context.tint()};
  // One decoration rather than a chain of them, each a copy of the one before.
  return look.makeConfiguredBody(label, config).decorate([&](Attributes& a) {
    a.buttonAction = action;
    a.onButtonPressed = [pressed](bool down) { pressed.set(down); };
    a.children = AccessibilityChildren::combine;
    a.addTraits |= Trait::button;
    // Takes the bit out of the opposite mask, as merge() does for nested decorations, so that
    // button is not added and removed at once.
    a.removeTraits &= ~Trait::button;
  });
}

Node Button::titled(std::string title, Callback<void()> action, ButtonStyleRef style) {
  return Button{Text(std::move(title)), std::move(action), std::move(style)};
}

Node Menu::body(BuildContext& context) const {
  auto open = context.state<bool>("open", false);
  // Reads the flag when clicked, not when built. The menu gets the same state as a binding, so
  // button and menu share one flag.
  return Node(Button{label, [open] { open.set(!open.get()); }, plainButtonStyle()})
      .menu(open.binding(), items);
}

Node Toggle::body(BuildContext& context) const {
  // Without a getter the toggle shows off; without a setter a click does nothing.
  bool on = isOn.get ? isOn.get() : false;
  auto binding = isOn;
  // The 14-point knob with 2 points of padding fills the track's height of 18. Its box is 18 wide
  // in a track of 32, so it moves by 14 between the two alignments.
  Node track = Fill(on ? Paint(context.tint()) : Paint(Color::white(0.2)), Shape::capsule())
                   .frame(32, 18)
                   .overlay(Fill(Color::white(), Shape::circle()).frame(14, 14).padding(2),
                            on ? Alignment::trailing() : Alignment::leading());
  // A click writes the opposite of the value this body read. The inner elements are ignored for
  // accessibility, so title, value and traits are given here for the control as a whole.
  return dimmedUnless(HStack({Text(title), track}), context.isEnabled())
      .onButton([binding, on] { if (binding.set) binding.set(!on); }, {})
      .contentShape()
      .accessibilityElement(AccessibilityChildren::ignore)
      .accessibilityLabel(title)
      .accessibilityValue(on ? "On" : "Off")
      .accessibilityAddTraits(Trait::button | Trait::toggle | (on ? Trait::selected : 0u));
}

namespace {

// Steps count from `lower`, not from zero, and clamping comes last because rounding can overshoot:
// with 0 to 10 in steps of 4, 9.5 gives 8, while 10 rounds to 12 and is cut to 10. `lower` must
// not exceed `upper`, as std::clamp requires.
double snapped(double v, double lower, double upper, std::optional<double> step) {
  // A NaN would pass through the clamp unchanged. Infinities of either sign go to `lower` too.
  if (!std::isfinite(v)) v = lower;
  if (step && *step > 0) v = lower + std::round((v - lower) / *step) * *step;
  return std::clamp(v, lower, upper);
}

}  // namespace

Node Slider::body(BuildContext& context) const {
  Color tint = context.tint();
  auto binding = value;
  double lo = lower, hi = upper;
  auto st = step;
  double v = binding.get ? binding.get() : lo;
  double span = hi - lo;
  // An empty or reversed range puts the knob at the start instead of dividing by zero.
  double fraction = span > 0 ? std::clamp((v - lo) / span, 0.0, 1.0) : 0;
  auto set = [binding, lo, hi, st](double x) {
    if (binding.set) binding.set(snapped(x, lo, hi, st));
  };
  // With no usable step, an accessibility adjustment moves by a tenth of the range.
  double adjustStep = st && *st > 0 ? *st : span / 10;
  Node track = SizeReader([fraction, tint](Size s) {
    // The knob's leading edge, since its centre can only travel the width less one knob. At width
    // 116 and fraction 0.5 it is 50, and the fill ends at 58, under the knob's centre.
    double x = (s.width - knob) * fraction;
    return ZStack({Fill(Color::white(0.2), Shape::capsule()).frame(std::nullopt, 4),
                   HStack({Fill(tint, Shape::capsule()).frame(std::max(0.0, x + knob / 2), 4), Spacer(0)}, 0),
                   HStack({Spacer(0).frame(x, 1), Fill(Color::white(), Shape::circle()).frame(knob, knob), Spacer(0)}, 0)})
        .frame(s.width, s.height);
  });
  // The knob's centre follows the pointer across the track.
  DragGesture drag{0, [set, lo, span](const DragValue& d) {
                     // The inverse of the layout above: at width 116 a pointer at 58 gives (58 -
                     // 8) / 100 = 0.5. At least 1 keeps the division valid on a track no wider
                     // than the knob.
                     double travel = std::max(1.0, d.size.width - knob);
                     set(lo + std::clamp((d.location.x - knob / 2) / travel, 0.0, 1.0) * span);
                   }, {}};
  // The spoken value is the position within the range, not the number itself: 30 in a range of 20
  // to 40 reads "50%". Adjustments start from the value this body read and pass through `set`, so
  // they are snapped and clamped like drags.
  return dimmedUnless(track, context.isEnabled())
      .frame(FlexFrame{.minWidth = 40, .maxWidth = kInfinity})
      .frame(std::nullopt, 20)
      .contentShape()
      .onDrag(drag)
      .accessibilityLabel(label)
      .accessibilityValue(std::to_string(int(std::lround(fraction * 100))) + "%")
      .accessibilityAdjustable([set, v, adjustStep] { set(v + adjustStep); }, [set, v, adjustStep] { set(v - adjustStep); });
}

Node Stepper::body(BuildContext&) const {
  auto binding = value;
  double lo = lower, hi = upper, st = step;
  double v = binding.get ? binding.get() : lo;
  // Clamps but does not snap: from 9.5 with an upper bound of 10 and a step of 1, plus writes 10.
  auto set = [binding, lo, hi](double x) {
    if (binding.set) binding.set(std::clamp(x, lo, hi));
  };
  // One of the two buttons. Each is disabled once the value has reached the bound it moves
  // towards.
  auto half = [](std::string symbol, std::function<void()> action, bool enabled) {
    return Node(Button{Symbol(std::move(symbol)).font(Font::system(10, FontWeight::semibold)).frame(22, 20), std::move(action),
                       plainButtonStyle()})
        .disabled(!enabled);
  };
  Node buttons = HStack({half("minus", [set, v, st] { set(v - st); }, v > lo),
                         half("plus", [set, v, st] { set(v + st); }, v < hi)},
                        0)
                     .background(Fill(kControlFill, Shape::roundedRectangle(5)));
  // A whole step shows no decimals and any other step shows two: 1.5 reads "1.50" with a step of
  // 0.25.
  return HStack({label, Spacer(0), buttons})
      .accessibilityElement(AccessibilityChildren::combine)
      .accessibilityAdjustable([set, v, st] { set(v + st); }, [set, v, st] { set(v - st); })
      .accessibilityValue(formatNumber(v, st == std::floor(st) ? 0 : 2));
}

Node SegmentedPicker::body(BuildContext&) const {
  // Without a getter the first segment is lit; an index outside the options lights none.
  int current = selection.get ? selection.get() : 0;
  std::vector<Node> segments;
  for (size_t i = 0; i < options.size(); ++i) {
    bool on = int(i) == current;
    auto binding = selection;
    // Copied for the handler, which runs long after the loop variable is gone.
    int index = int(i);
    segments.push_back(
        Node(Button{Text(options[i])
                        .font(Font::system(11, FontWeight::medium))
                        .lineLimit(1)
                        .padding(EdgeInsets::symmetric(8, 3))
                        .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 22})
                        .background(Fill(on ? Paint(Color::white(0.28)) : Paint(Color::clear()), Shape::roundedRectangle(5)))
                        .contentShape(),
                    [binding, index] { if (binding.set) binding.set(index); }, plainButtonStyle()})
            .accessibilityAddTraits(on ? Trait::selected : 0u));
  }
  return HStack(std::move(segments), 2)
      .padding(2)
      .background(Fill(kControlFill, Shape::roundedRectangle(7)))
      .accessibilityElement(AccessibilityChildren::contain)
      .accessibilityLabel(label);
}

// A negative digit count is taken as 0. The buffer limits the text to 63 characters; snprintf cuts
// off the rest.
std::string formatNumber(double value, int fractionDigits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::max(0, fractionDigits), value);
  return buf;
}

Node NumberField::body(BuildContext& context) const {
  // Empty means nothing is being typed and the field shows the bound value. Typing fills it, and
  // it is shown exactly as typed, so "1." is not reformatted under the user's hands.
  auto draft = context.state<std::optional<std::string>>("draft", std::nullopt);
  auto binding = value;
  double v = binding.get ? binding.get() : 0;
  std::string shown = draft.get() ? *draft.get() : formatNumber(v, fractionDigits);
  auto commit = [draft, binding] {
    // Both the return key and the loss of focus commit. The first one clears the draft, so the
    // second finds nothing and does not write again.
    if (!draft.get()) return;
    // Copied before the draft is cleared, as the text is still needed for parsing.
    std::string s = *draft.get();
    draft.set(std::nullopt);
    char* end = nullptr;
    double parsed = std::strtod(s.c_str(), &end);
    // Writes only if the whole text was a number. "12a" or an empty text is dropped, and with the
    // draft gone the field falls back to the bound value.
    if (end && end != s.c_str() && *end == '\0' && binding.set) binding.set(parsed);
  };
  Binding<std::string> text{[shown] { return shown; }, [draft](std::string s) { draft.set(std::move(s)); }};
  return Node(TextField{title, text, true, alignment})
      .onKeyPress(KeyPressHandler{"return", {KeyPhase::down}, [commit](const KeyEvent&) {
                                    commit();
                                    return true;
                                  }})
      .onFocusChange([commit, draft](bool f) {
        // Gaining focus leaves the draft alone.
        if (!f) commit();
      })
      .accessibilityLabel(title)
      .accessibilityValue(shown);
}

}  // namespace orvek::ui
