/*
 * Builds the editor for one sample pad from a state value and reports changes as edits instead of
 * altering that state. The import row is shown for every kind of source; the waveform, trim
 * sliders and playback controls follow only when the source is ready, and a notice takes their
 * place otherwise. Numbers from the state are first made finite and brought into range, so
 * drawing, texts and controls agree. Control changes leave through `send`, while the import button
 * calls its own callback. The controls read values captured at build time, so a change shows once
 * the view is built from a new state.
 */
#include "editor/samples/orvek_sample_pad_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_knob.h"
#include "platform/foundation/number_format.h"
#include "platform/ui/controls.h"

using namespace orvek::ui;
using Source = OrvekSamplePadState::Source;
using Mode = OrvekSamplePadState::Mode;

namespace {

// A value that is not finite becomes `otherwise`; the rest is limited to lower to upper.
double finiteWithin(double value, double otherwise, double lower, double upper) {
    // The finite check is needed because std::clamp passes NaN through. For the gain, NaN becomes
    // 0 while 40 becomes 6.
    return std::isfinite(value) ? std::clamp(value, lower, upper) : otherwise;
}

std::string formatted(const char* format, double value) {
    char text[64];
    // Text longer than 63 characters is cut off, never written past the buffer.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A peak's value as drawn: 0 when not finite, else within -1 to 1.
double drawnPeakValue(float value) { return finiteWithin(value, 0, -1, 1); }

} // namespace

// --- Derived values ---

OrvekSampleTrim OrvekSampleTrim::of(const OrvekSamplePadState& state) {
    OrvekSampleTrim trim;
    // The smallest trimmed length is one frame, as a fraction of the sample: 0.001 for 1000
    // frames. With fewer than two frames it is the whole sample.
    trim.gap = state.frameCount >= 2 ? 1.0 / static_cast<double>(state.frameCount) : 1.0;
    const double s = finiteWithin(state.trimStart, 0, 0, 1);
    const double e = finiteWithin(state.trimEnd, 1, 0, 1);
    // The end is settled first and the start gives way to it. With 1000 frames, a start of 0.8 and
    // an end of 0.5, the end stays at 0.5 and the start becomes 0.499. Raising the end to at least
    // one gap keeps the start from going below 0.
    trim.end = std::max(e, trim.gap);
    trim.start = std::min(s, trim.end - trim.gap);
    trim.startMax = trim.end - trim.gap;
    // Limited to 1 because rounding in start + gap could land just above it, and sentEnd needs a
    // lower bound no higher than 1.
    trim.endMin = std::min(1.0, trim.start + trim.gap);
    return trim;
}

double OrvekSampleTrim::sentStart(double value) const {
    // A value that is not finite sends the current start again. The upper bound is kept at 0 or
    // more because std::clamp requires ordered bounds.
    return std::clamp(std::isfinite(value) ? value : start, 0.0, std::max(startMax, 0.0));
}

double OrvekSampleTrim::sentEnd(double value) const { return std::clamp(std::isfinite(value) ? value : end, endMin, 1.0); }

std::string OrvekSamplePadEditor::importTitle(const Source& source) {
    switch (source.kind) {
    case Source::Kind::ready:
    case Source::Kind::missing: return "Replace Audio…";
    case Source::Kind::empty: return "Import Audio…";
    case Source::Kind::importing: return "Importing…";
    }
    return {};
}

std::string OrvekSamplePadEditor::notice(const Source& source) {
    switch (source.kind) {
    case Source::Kind::missing: return "Replace this pad’s missing audio. The rest of the bank stays playable.";
    case Source::Kind::empty: return "Import an instrument hit, vocal, or audio clip.";
    case Source::Kind::importing: return "Preparing audio…";
    case Source::Kind::ready: break;
    }
    return {};
}

std::string OrvekSamplePadEditor::trimText(double fraction, double duration) {
    // Seconds need a known duration: 0.25 of a 2 second sample reads "0.500 s". Without a finite,
    // positive duration the fraction is shown as a percentage.
    if (std::isfinite(duration) && duration > 0) return formatted("%.3f s", fraction * duration);
    return platform::localizedPercent(fraction, 1);
}

std::string OrvekSamplePadEditor::tuneText(std::int64_t semitones) { return std::to_string(semitones) + " st"; }

std::string OrvekSamplePadEditor::gainText(double dB) { return formatted("%.1f dB", dB); }

std::string OrvekSamplePadEditor::panText(double pan) {
    if (pan == 0) return "Center";
    // The side comes from the sign and the number from the magnitude, so -0.25 reads "25% L".
    return std::to_string(std::llround(std::fabs(pan) * 100)) + "% " + (pan < 0 ? "L" : "R");
}

std::int64_t OrvekSamplePadEditor::shownTune(const OrvekSamplePadState& state) {
    return std::clamp<std::int64_t>(state.semitones, -24, 24);
}

double OrvekSamplePadEditor::shownGain(const OrvekSamplePadState& state) { return finiteWithin(state.gainDB, 0, -24, 6); }

double OrvekSamplePadEditor::shownPan(const OrvekSamplePadState& state) { return finiteWithin(state.pan, 0, -1, 1); }

std::int64_t OrvekSamplePadEditor::tuneOf(double knobValue) {
    // Limited before the conversion, so the integer stays within -24 to 24. Halves round away from
    // zero: 3.6 gives 4 and -2.5 gives -3.
    return static_cast<std::int64_t>(std::round(std::clamp(knobValue, -24.0, 24.0)));
}

std::vector<OrvekWaveColumn> OrvekSamplePadEditor::waveColumns(const std::vector<OrvekSamplePadState::Peak>& peaks,
                                                               const OrvekSampleTrim& trim) {
    const std::size_t count = peaks.size();
    // Up to mostColumns, each peak has a column of its own; beyond that, peaks are picked at even
    // distances and the ones between are passed over, not merged.
    const std::size_t shown = std::min(count, mostColumns);
    std::vector<OrvekWaveColumn> columns;
    columns.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        // The middle of the column as a fraction of the width. If 500 peaks had to fit 100
        // columns, column 0 would have f = 0.005 and take peak 2.
        const double f = (static_cast<double>(i) + 0.5) / static_cast<double>(shown);
        // The limit guards against rounding up to `count`. With no peaks the loop does not run, so
        // count - 1 cannot wrap.
        const std::size_t j = std::min(count - 1, static_cast<std::size_t>(f * static_cast<double>(count)));
        const double a = drawnPeakValue(peaks[j].low);
        const double b = drawnPeakValue(peaks[j].high);
        // Ordering the pair keeps `high` on top even if a peak arrives with its ends swapped. A
        // column exactly at the trim start is in range, one exactly at the end is not.
        columns.push_back({f, std::max(a, b), std::min(a, b), trim.start <= f && f < trim.end});
    }
    return columns;
}

void OrvekSamplePadEditor::drawWaveform(GraphicsContext& g, Size size, const std::vector<OrvekSamplePadState::Peak>& peaks,
                                        const OrvekSampleTrim& trim) {
    const double w = size.width, h = size.height, mid = h / 2;
    // The trim band and the centre line come before the early return, so they are drawn for a
    // sample without peaks too.
    g.fill(Path::rectangle({w * trim.start, 0, w * (trim.end - trim.start), h}), OrvekPalette::accentPurple.opacity(0.13));
    g.stroke(Path::line({0, mid}, {w, mid}), OrvekPalette::hairline, StrokeStyle{1});
    if (peaks.empty() || w <= 0) return;
    // Collecting the lines in two paths takes one stroke per colour instead of one per column.
    Path inside, outside;
    for (const OrvekWaveColumn& column : waveColumns(peaks, trim)) {
        Path& path = column.inRange ? inside : outside;
        const double x = column.position * w;
        // Vertical positions grow downwards, so the value is subtracted from the middle: at height
        // 68, a peak of 0.5 lies at 34 - 17 = 17 and a peak of 1 at the top edge.
        path.moveTo({x, mid - column.high * mid});
        path.lineTo({x, mid - column.low * mid});
    }
    if (!outside.empty()) g.stroke(outside, OrvekPalette::textTertiary, StrokeStyle{1});
    if (!inside.empty()) g.stroke(inside, OrvekPalette::accentPurple, StrokeStyle{1});
}

// --- The view ---

void OrvekSamplePadEditor::send(const OrvekSamplePadEdit& edit) const {
    // Without a listener the edit is dropped.
    if (onEdit) onEdit(edit);
}

Node OrvekSamplePadEditor::body(BuildContext&) const {
    std::vector<Node> rows{importRow()};
    if (state.source.kind == Source::Kind::ready) {
        // One trim serves the waveform and both sliders, so the band and the slider positions come
        // from the same corrected values.
        const OrvekSampleTrim trim = OrvekSampleTrim::of(state);
        rows.push_back(waveform(trim));
        rows.push_back(trimBlock(trim, true));
        rows.push_back(trimBlock(trim, false));
        rows.push_back(playbackControls());
    } else {
        rows.push_back(Text(notice(state.source)).font(Font::caption()).foreground(OrvekPalette::textSecondary));
    }
    return VStack(std::move(rows), 8, HAlign::leading)
        .padding(8)
        .frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()})
        .background(Fill(OrvekPalette::well, Shape::roundedRectangle(6, CornerStyle::continuous)))
        .accessibilityElement(AccessibilityChildren::contain)
        .accessibilityLabel("Sample pad editor");
}

// Pads count from 0 in the code and from 1 on the screen.
Node OrvekSamplePadEditor::importRow() const {
    Node header = VStack({Text("PAD " + std::to_string(pad + 1))
                              .font(Font::caption2().bold())
                              .foreground(OrvekPalette::accentPurple),
                          Text(state.source.statusText()).font(Font::callout().weighted(FontWeight::semibold)).lineLimit(1)},
                         3, HAlign::leading);
    Node title = Text(importTitle(state.source))
                     .font(Font::caption().weighted(FontWeight::semibold))
                     .paddingHorizontal(9)
                     .frame(FlexFrame{.minHeight = 44})
                     .contentShape();
    // Disabled during an import, so another cannot be started from here until the source leaves
    // that kind.
    Node button = Node(Button{title, onImport, PelmarButtonStyle{true, OrvekPalette::accentPurple, false}.style()})
                      .accessibilityIdentifier("orvek-sample-import")
                      .disabled(state.source.kind == Source::Kind::importing);
    return HStack({header, Spacer(4), button}, 8, VAlign::center);
}

Node OrvekSamplePadEditor::waveform(const OrvekSampleTrim& trim) const {
    const Shape shape = Shape::roundedRectangle(5, CornerStyle::continuous);
    auto peaks = state.peaks;
    // The closure owns its copies of the peaks and the trim, because the canvas may draw after
    // this call has returned.
    Node canvas = Canvas([peaks, trim](GraphicsContext& g, Size size) { drawWaveform(g, size, peaks, trim); });
    Node unavailable = Text("Waveform preview unavailable")
                           .font(Font::caption2())
                           .foreground(OrvekPalette::textSecondary)
                           .padding(4)
                           .background(Fill(OrvekPalette::panel));
    return ZStack({canvas, When(peaks.empty(), unavailable)}, Alignment::center())
        .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 68, .maxHeight = 68})
        .background(Fill(OrvekPalette::panel, shape))
        .clipShape(shape)
        .accessibilityHidden();
}

Node OrvekSamplePadEditor::trimBlock(const OrvekSampleTrim& trim, bool isStart) const {
    const std::string title = isStart ? "Trim Start" : "Trim End";
    const double value = isStart ? trim.start : trim.end;
    const std::string text = trimText(value, state.duration);
    // The setter outlives this call, so it holds a copy of the editor along with its callback.
    const OrvekSamplePadEditor editor = *this;
    Binding<double> binding{[value] { return value; },
                            [editor, trim, isStart](double v) {
                                // The slider may ask for a value beyond the other end; the trim
                                // limits it before it is sent. With 1000 frames and the end at
                                // 0.5, dragging the start to 0.9 sends 0.499.
                                editor.send(isStart ? OrvekSamplePadEdit::setTrimStart(trim.sentStart(v))
                                                    : OrvekSamplePadEdit::setTrimEnd(trim.sentEnd(v)));
                            }};
    // Hidden from accessibility because the slider below carries the same title and value.
    Node row = HStack({Text(title), Spacer(), Text(text).fontTransform([](Font f) { return f.monospacedDigit(); })
                                                  .foreground(OrvekPalette::textSecondary)})
                   .font(Font::caption())
                   .accessibilityHidden();
    // Both sliders cover the whole sample, so their positions match the waveform above. A slider
    // is disabled when its end has no room to move: with fewer than two frames startMax is 0 and
    // endMin is 1, which disables both.
    Node slider = Node(Slider{binding, 0, 1, std::nullopt, title})
                      .accessibilityValue(text)
                      .accessibilityIdentifier(isStart ? "orvek-sample-trim-start" : "orvek-sample-trim-end")
                      .tint(OrvekPalette::accentPurple)
                      .frame(FlexFrame{.minHeight = 44})
                      .disabled(isStart ? trim.startMax <= 0 : trim.endMin >= 1);
    return VStack({row, slider}, 1, HAlign::center);
}

Node OrvekSamplePadEditor::playbackControls() const {
    const OrvekSamplePadEditor editor = *this;
    const auto knob = [](std::string title, std::string text, double value, ClosedRange range,
                         std::function<void(double)> onChange, std::string identifier) {
        return Node(PelmarKnob{std::move(title), std::move(text), value, range, 0, OrvekPalette::accentPurple, 45, false,
                               std::move(onChange)})
            .accessibilityIdentifier(std::move(identifier))
            .frame(FlexFrame{.minHeight = 44});
    };
    // The limits apply to what is shown and send no edit: a stored tune of 40 reads 24 and stays
    // stored until the user turns the knob.
    const std::int64_t tune = shownTune(state);
    const double gain = shownGain(state), pan = shownPan(state);
    // Tune is rounded to whole semitones before it is sent; gain and pan go out as the knob
    // reports them.
    std::vector<Node> knobs{
        knob("Tune", tuneText(tune), static_cast<double>(tune), {-24, 24},
             [editor](double v) { editor.send(OrvekSamplePadEdit::setTune(tuneOf(v))); }, "orvek-sample-tune"),
        knob("Gain", gainText(gain), gain, {-24, 6}, [editor](double v) { editor.send(OrvekSamplePadEdit::setGainDB(v)); },
             "orvek-sample-gain"),
        knob("Pan", panText(pan), pan, {-1, 1}, [editor](double v) { editor.send(OrvekSamplePadEdit::setPan(v)); },
             "orvek-sample-pan"),
    };

    const bool reversed = state.isReversed;
    Binding<bool> reverse{[reversed] { return reversed; },
                          [editor](bool on) { editor.send(OrvekSamplePadEdit::setReverse(on)); }};
    std::vector<std::string> modeNames;
    // The names follow the order of allModes, and the setter below uses the picker's index in that
    // same order.
    for (Mode mode : OrvekSamplePadState::allModes) modeNames.emplace_back(OrvekSamplePadState::rawValue(mode));
    // This relies on gated being the second entry of allModes; a change to that order must be
    // matched here, or the picker would mark the wrong name.
    const int selected = state.mode == Mode::gated ? 1 : 0;
    Binding<int> mode{[selected] { return selected; },
                      [editor](int index) {
                          // An index outside the list sends nothing, which also keeps the array
                          // access below in bounds.
                          if (index < 0 || index >= static_cast<int>(OrvekSamplePadState::allModes.size())) return;
                          editor.send(OrvekSamplePadEdit::setMode(OrvekSamplePadState::allModes[static_cast<std::size_t>(index)]));
                      }};
    return VStack({Grid({GridItem::adaptive(84)}, std::move(knobs), 8, Alignment::center()),
                   Node(Toggle{"Reverse", reverse})
                       .accessibilityIdentifier("orvek-sample-reverse")
                       .tint(OrvekPalette::accentPurple)
                       .frame(FlexFrame{.minHeight = 44}),
                   Node(SegmentedPicker{"Trigger Mode", std::move(modeNames), mode})
                       .accessibilityIdentifier("orvek-sample-mode")
                       .frame(FlexFrame{.minHeight = 44})},
                  6, HAlign::leading);
}
