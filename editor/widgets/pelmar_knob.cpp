/*
 * Draws a rotary knob and turns drags, double taps and accessibility steps into new values. The
 * knob does not store the result: each input is clamped to the range and sent to the owner, which
 * must rebuild the knob for the dial to move. The one thing kept between builds is the value a
 * drag started from. The geometry is worked out apart from the drawing, so the arc and the pointer
 * share one end angle.
 */
#include "editor/widgets/pelmar_knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

using namespace orvek::ui;

double PelmarKnob::dragValue(double start, const ClosedRange& range, Point translation) {
  // Screen y grows downwards, so moving up raises the value. In a range of 0 to 1 from 0.5, 30
  // right and 15 up give 0.5 + 45 / 150 = 0.8.
  return range.clamp(start + range.span() * (translation.x - translation.y) / dragSpan);
}

std::string PelmarKnob::accessibilityValue() const {
  if (!valueText.empty()) return valueText;
  // Without a text, the raw value is read as a percentage, cut rather than rounded; it is not the
  // position within the range, so 1.0 in a range of 0 to 2 reads "100%".
  return std::to_string(static_cast<long long>(std::trunc(value * 100))) + "%";
}

PelmarKnob::Dial PelmarKnob::dial(double value, const ClosedRange& range, double w, double h) {
  Dial d;
  // Divides by the span, so the range must not be empty.
  d.norm = (value - range.lower) / range.span();
  d.lineWidth = std::max(0.079 * w, 1.5);
  d.center = {w / 2, h / 2};
  d.radius = 0.42 * w;
  // The dial sweeps 260 degrees from 140 at the lower left to 400 at the lower right, so a norm of
  // 0.5 gives 270, straight up. Values outside the range stop at the ends.
  d.endAngle = d.norm >= 0 ? 140 + 260 * std::min(d.norm, 1.0) : 140;
  d.showsValueArc = d.norm > 0.001;
  return d;
}

void PelmarKnob::drawDial(GraphicsContext& g, Size size, double value, const ClosedRange& range, Color tint) {
  Dial d = dial(value, range, size.width, size.height);
  StrokeStyle arcStyle{d.lineWidth, LineCap::round, LineJoin::miter, 10};
  Path track;
  track.addArc(d.center, d.radius, 140, 400);
  g.stroke(track, Color::white(0.13), arcStyle);
  if (d.showsValueArc) {
    Path arc;
    arc.addArc(d.center, d.radius, 140, d.endAngle);
    g.stroke(arc, tint, arcStyle);
  }
  double half = 0.77 * d.radius;
  Rect bodyRect{d.center.x - half, d.center.y - half, 2 * half, 2 * half};
  Path body = Path::circle(bodyRect);
  g.fill(body, Paint::linearAt({OrvekPalette::controlBase.opacity(0.95), Color::black(0.76)}, {d.center.x, bodyRect.y},
                               {d.center.x, bodyRect.maxY()}));
  g.stroke(body, Color::white(0.11), StrokeStyle{0.8});
  double theta = d.endAngle * std::numbers::pi / 180;
  Point dir{std::cos(theta), std::sin(theta)};
  // The pointer runs from 0.46 to 0.7 of the radius, which keeps it inside the knob's face at
  // 0.77.
  Path pointer = Path::line({d.center.x + 0.46 * d.radius * dir.x, d.center.y + 0.46 * d.radius * dir.y},
                            {d.center.x + 0.7 * d.radius * dir.x, d.center.y + 0.7 * d.radius * dir.y});
  g.stroke(pointer, tint.opacity(0.86), StrokeStyle{1.2, LineCap::round});
}

Node PelmarKnob::body(BuildContext& context) const {
  auto start = context.state<std::optional<double>>("start", std::nullopt);
  double current = value;
  ClosedRange r = range;
  Color t = tint;
  auto report = onChange;
  auto send = [report](double v) {
    if (report) report(v);
  };

  DragGesture drag;
  drag.minimumDistance = 0;
  drag.onChanged = [start, current, r, send](const DragValue& d) {
    // The start is taken on the first movement only. The translation counts from the beginning of
    // the drag, so adding it to a value already changed by the drag would count the movement
    // twice.
    if (!start.get()) start.set(current);
    send(dragValue(*start.get(), r, d.translation));
  };
  // Clearing the start lets the next drag begin from the value at that time.
  drag.onEnded = [start](const DragValue&) { start.set(std::nullopt); };
  double resetTo = resetValue();

  Node dialNode = Canvas([current, r, t](GraphicsContext& g, Size s) { drawDial(g, s, current, r, t); })
                      .frame(size, size)
                      .contentShape()
                      .onDrag(drag)
                      .onTap([send, resetTo] { send(resetTo); }, 2);

  Node layout;
  if (isInline) {
    Font font = Font::system(10, FontWeight::medium);
    layout = HStack({Text(title).font(font).foreground(OrvekPalette::textPrimary), dialNode,
                     Text(valueText).font(font.monospacedDigit()).foreground(OrvekPalette::textSecondary)},
                    6, VAlign::center);
  } else {
    layout = VStack({dialNode, Text(title).font(Font::system(10, FontWeight::semibold)),
                     valueText.empty() ? Empty()
                                       : Text(valueText)
                                             .font(Font::system(9, FontWeight::medium, FontDesign::monospaced))
                                             .foreground(OrvekPalette::textSecondary)},
                    4, HAlign::center);
  }
  // Both steps are a twentieth of the range, worked out from the value at build time.
  double up = incremented(), down = decremented();
  return layout.accessibilityElement(AccessibilityChildren::ignore)
      .accessibilityLabel(title)
      .accessibilityValue(accessibilityValue())
      .accessibilityAdjustable([send, up] { send(up); }, [send, down] { send(down); })
      .help(helpText());
}
