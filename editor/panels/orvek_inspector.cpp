/*
 * Builds the inspector of one lane from the document's current values, with the shown tab and the
 * open effect row kept as view state. The body first observes what the lane's name, knobs,
 * waveform and toggles depend on, then stacks the optional timing strip, the tabs and the parts of
 * the chosen mode. Edits leave through handlers that hold the controller weakly, and a lane change
 * is only requested through onSelect. The effect rows and the layer list observe the document for
 * themselves.
 */
#include "editor/panels/orvek_inspector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "editor/panels/document_reads.h"
#include "editor/panels/orvek_effect_row.h"
#include "editor/panels/orvek_layers.h"
#include "editor/panels/orvek_timing_controls.h"
#include "editor/panels/toggle_button.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_knob.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

std::string formatted(const char* format, double value) {
    char text[32];
    // The buffer size bounds the text: anything past 31 characters is cut off and the result stays
    // terminated.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

Shape wellShape() { return Shape::roundedRectangle(6, CornerStyle::continuous); }

} // namespace

std::string OrvekInspector::rawValue(Mode mode) {
    switch (mode) {
    case Mode::synth: return "Synth";
    case Mode::layers: return "Layers";
    case Mode::mix: return "Mix";
    }
    return {};
}

std::optional<OrvekInspector::Mode> OrvekInspector::mode(std::string_view rawValue) {
    for (Mode m : modes) {
        // Comparing against rawValue keeps one list of titles for both directions; the match is
        // exact, so "synth" finds nothing.
        if (OrvekInspector::rawValue(m) == rawValue) return m;
    }
    return std::nullopt;
}

std::string OrvekInspector::panText(float pan) {
    const double value = pan;
    // The dead zone keeps a barely moved knob from reading as off centre: 0.01 shows "C".
    if (std::fabs(value) < 0.015) {
        return "C";
    }
    // The fraction is cut, not rounded, and the sign becomes the letter: -0.256 gives "L25" and
    // 0.5 gives "R50".
    return (value < 0 ? "L" : "R") + std::to_string(static_cast<long long>(std::trunc(std::fabs(value) * 100)));
}

void OrvekInspector::drawWaveform(GraphicsContext& g, Size size, const std::vector<std::pair<float, float>>& wave) {
    const double w = size.width, h = size.height;
    double peak = 0;
    for (const auto& [low, high] : wave) {
        peak = std::max({peak, std::fabs(static_cast<double>(low)), std::fabs(static_cast<double>(high))});
    }
    // The floor prevents a division by zero and keeps a near-silent wave small: a peak of 0.01
    // reaches about 0.13 of the height from the middle, not the full 0.44.
    if (!(peak > 0.035)) peak = 0.035;
    const double mid = h / 2;
    // The centre line is drawn before the empty check, so a lane without a waveform still shows a
    // flat line.
    g.stroke(Path::line({0, mid}, {w, mid}), OrvekPalette::accentPurple.opacity(0.22), StrokeStyle{0.7});
    if (wave.empty()) {
        return;
    }
    // Dividing by the count less one puts the first pair at x = 0 and the last at the right edge.
    // One pair would give a divisor of 0, so it uses 1 and stands at the left edge.
    const double divisor = wave.size() >= 3 ? static_cast<double>(wave.size() - 1) : 1;
    Path segments;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        const double x = static_cast<double>(i) / divisor * w;
        // y grows downward, so the maximum is subtracted to stand above the middle. The factor
        // 0.44 leaves 6% of the height free at the top and the bottom.
        segments.moveTo({x, mid - wave[i].second / peak * 0.44 * h});
        segments.lineTo({x, mid - wave[i].first / peak * 0.44 * h});
    }
    const Paint gradient =
        Paint::linearAt({OrvekPalette::accentPurple, OrvekPalette::accentPurple.opacity(0.36)}, {0, 0}, {w, 0});
    // Each stroke fills 72% of the distance between pairs, so gaps stay visible: 101 pairs over a
    // width of 200 stand 2 apart and are 1.44 wide. Dense waves stop at a width of 1.
    g.stroke(segments, gradient, StrokeStyle{std::max(1.0, w / divisor * 0.72)});
}

Node OrvekInspector::voiceHeader() const {
    auto wave = controls->waveform(lane);
    // The canvas owns the samples taken at this build, so drawing needs neither the controller nor
    // this object.
    Node canvas = Canvas([wave = std::move(wave)](GraphicsContext& g, Size s) { drawWaveform(g, s, wave); })
                      .paddingHorizontal(7)
                      .frame(std::nullopt, 72)
                      .accessibilityHidden();
    // Each handler holds its own copy of onSelect and its target lane, so it can run after this
    // inspector value is gone. Without an owner callback a press does nothing.
    auto select = [onSelect = onSelect](std::int64_t l) {
        return [onSelect, l] {
            if (onSelect) onSelect(l);
        };
    };
    auto navigation = [](const char* symbol, const char* label, std::function<void()> action) {
        return Node(Button{Symbol(symbol).frame(34, 28), std::move(action), plainButtonStyle()}).accessibilityLabel(label);
    };
    // The lanes form a ring: before lane 0 comes 16, and after 16 comes 0.
    Node row = HStack({navigation("chevron.left", "Previous voice", select(previousLane(lane))), Spacer(1),
                       Text(controls->laneName(lane)).font(Font::system(11, FontWeight::medium)).lineLimit(1), Spacer(1),
                       navigation("chevron.right", "Next voice", select(nextLane(lane)))})
                   .background(Fill(OrvekPalette::controlBase.opacity(0.31)));
    return VStack({canvas, row}, 0)
        .background(Fill(OrvekPalette::well, wellShape()))
        .overlay(StrokeBorder(wellShape(), OrvekPalette::hairline, 1).allowsHitTesting(false));
}

Node OrvekInspector::knobRow() const {
    const auto& voices = controls->document->sound.voices;
    // The voices lie flat, four values to a lane: lane 3 starts at 12, with tune at 12, pan at 13,
    // decay at 14 and gain at 15. A lane outside 0 to 16 shows the nearest valid one.
    const std::size_t base = static_cast<std::size_t>(std::clamp<std::int64_t>(lane, 0, 16)) * 4;
    struct Knob {
        const char* title;
        ClosedRange range;
        double reset;
        std::string text;
    };
    // The order here is the storage order. The loop below uses one number p for the knob, the
    // value's offset and the parameter passed to the controller, so moving an entry would connect
    // it to another value.
    const Knob knobs[] = {
        {"Tune", {-24, 24}, 0, formatted("%+.1f st", voices[base])},
        {"Pan", {-1, 1}, 0, panText(voices[base + 1])},
        {"Decay", {0.25, 2}, 1, formatted("%.2f\u00d7", voices[base + 2])},
        {"Gain", {-24, 6}, 0, formatted("%+.1f dB", voices[base + 3])},
    };
    std::weak_ptr<OrvekControls> weak = controls;
    const std::int64_t l = lane;
    std::vector<Node> row;
    for (std::int64_t p = 0; p < 4; ++p) {
        const Knob& k = knobs[p];
        PelmarKnob knob{k.title, k.text, static_cast<double>(voices[base + static_cast<std::size_t>(p)]), k.range, k.reset,
                        OrvekPalette::accentPurple, 39, false, [weak, l, p](double v) {
                            // The lane is captured by value, so a knob goes on writing to the lane
                            // it was built for.
                            if (auto c = weak.lock()) c->setVoiceParameter(l, p, v);
                        }};
        row.push_back(Node(knob).frame(FlexFrame{.maxWidth = kInfinity}));
    }
    return HStack(std::move(row), 4).paddingVertical(4);
}

Node OrvekInspector::mixHeader() const {
    const OrvekSound& sound = controls->document->sound;
    std::weak_ptr<OrvekControls> weak = controls;
    const std::int64_t l = lane;
    // Mute and solo differ just in the controller method called, so that method is passed as a
    // member pointer and both buttons share one weak handler.
    auto send = [weak, l](void (OrvekControls::*toggle)(std::int64_t)) {
        return [weak, l, toggle] {
            if (auto c = weak.lock()) ((*c).*toggle)(l);
        };
    };
    return HStack({Text(controls->laneName(lane)).font(Font::system(14, FontWeight::semibold)), Spacer(),
                   laneToggleButton("M", 32, 35, sound.isMuted(static_cast<int>(lane)), "Mute",
                                    send(&OrvekControls::toggleMute)),
                   laneToggleButton("S", 32, 35, sound.isSoloed(static_cast<int>(lane)), "Solo",
                                    send(&OrvekControls::toggleSolo))})
        .padding(6);
}

Node OrvekInspector::body(BuildContext& context) const {
    // The lane's name, knobs, waveform (its tune, decay and the Punch macro), mute and solo.
    observe(context, controls->document, [lane = lane](const OrvekDocument& d) {
        // A document without macros counts as Punch 0, which avoids reading an empty list.
        const float punch = d.sound.macros.empty() ? 0.0f : d.sound.macros[0];
        // The lane is clamped as in knobRow, so the values observed are those the knobs show. A
        // value the views read must be in this tuple, or its change would not cause a build here.
        return std::tuple(document_reads::laneNames(d), document_reads::voice(d.sound, std::clamp<std::int64_t>(lane, 0, 16)),
                          punch, d.sound.isMuted(static_cast<int>(lane)), d.sound.isSoloed(static_cast<int>(lane)));
    });
    // Both states are taken before the switch, whichever tab is shown.
    auto current = context.state<Mode>("mode", Mode::synth);
    auto expandedFx = context.state<std::optional<std::int64_t>>("expandedFx", std::nullopt);

    std::vector<Node> tabs;
    for (Mode m : modes) {
        tabs.push_back(Node(PelmarTab{rawValue(m), *current == m, OrvekPalette::accentOrange, [current, m] { current.set(m); }})
                           .frame(FlexFrame{.maxWidth = kInfinity}));
    }
    std::vector<Node> column;
    column.push_back(When(showsTiming, Node(OrvekTimingControls{controls})
                                           .frame(FlexFrame{.maxWidth = kInfinity})
                                           .frame(std::nullopt, 33)));
    column.push_back(HStack(std::move(tabs), 2)
                         .background(Fill(OrvekPalette::controlBase.opacity(0.57),
                                          Shape::roundedRectangle(5, CornerStyle::continuous))));
    switch (*current) {
    case Mode::synth: {
        std::vector<Node> rows;
        for (std::int64_t i = 0; i < 3; ++i) {
            // With nothing expanded the comparison is false for all three rows. A press on open
            // row 1 closes it, and a press on row 2 instead moves the expansion there, so at most
            // one row is open.
            OrvekEffectRow row{controls, i, *expandedFx == i,
                               [expandedFx, i] { expandedFx.set(toggleEffectRow(*expandedFx, i)); }};
            rows.push_back(Node(row).id("effect-" + std::to_string(i)));
        }
        column.push_back(voiceHeader().id("voice"));
        // The knob row has the same id in all three modes.
        column.push_back(knobRow().id("knobs"));
        column.push_back(VStack(std::move(rows), 3).id("effects"));
        break;
    }
    case Mode::layers:
        column.push_back(Node(OrvekLayers{controls, lane}).id("layers"));
        column.push_back(knobRow().id("knobs"));
        break;
    case Mode::mix:
        column.push_back(mixHeader().id("mix"));
        column.push_back(knobRow().id("knobs"));
        break;
    }
    return VStack(std::move(column), 9, HAlign::leading).padding(9);
}
