/*
 * Lets the user choose a start and a length in an audio file, hear that part and import it as a
 * range of frames. Both values are kept in seconds in the picker's state and change only through
 * Selection, whether the change comes from a slider, a stepper, a number field or a drag on the
 * waveform. Each build converts them once with slice, and preview and import use that same result.
 * The audition survives rebuilds in its slot and is stopped on a changed value, on Cancel, on
 * import and when the picker disappears.
 */
#include "editor/samples/orvek_sample_slice_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// The audition a shown picker keeps; made on its first build.
struct AuditionSlot {
    // Null until body fills it.
    std::shared_ptr<OrvekSliceAudition> audition;
};

// The selection's two values and the rules that keep them within the file and the limit. Any
// change of a value stops the preview, so what plays always matches what is shown.
struct Selection {
    // Handles to the picker's state: copies of Selection captured by different handlers work on
    // the same two values, which is also why the setters can be const.
    State<double> start, length;
    std::shared_ptr<OrvekSliceAudition> audition;
    // All three are in seconds; body derives the first two by dividing frame counts by the sample
    // rate.
    double duration = 0, limitSeconds = 0, minimumLength = 0;

    // Keeps room for the shortest slice: in a 40 s file with a minimum of 0.5 s, a value of 39.8
    // becomes 39.5. The bound of 0 is applied last, so it wins when the file is shorter than the
    // minimum. A value that is not finite is ignored.
    void setStart(double value) const {
        if (!std::isfinite(value)) return;
        const double c = std::max(std::min(value, duration - minimumLength), 0.0);
        // Compared after clamping, so a drag that goes on beyond the limit leaves the preview
        // playing.
        if (c != start.get()) audition->stop();
        start.set(c);
        // The start has to be stored first, because setLength reads it to find how much of the
        // file is left. At a start of 39.5 s in a 40 s file, a length of 10 s shrinks to 0.5 s.
        setLength(length.get());
    }
    // Limited by the rest of the file and by limitSeconds, then raised to the minimum. The minimum
    // wins, so in a very short file the length can reach past the end; slice cuts the range there.
    void setLength(double value) const {
        if (!std::isfinite(value)) return;
        const double c = std::max(std::min(value, std::min(duration - start.get(), limitSeconds)), minimumLength);
        if (c != length.get()) audition->stop();
        length.set(c);
    }
    // The longest slice from the start that the limit allows.
    void fitLength() const {
        // Runs when the picker appears and replaces the initial length: with a start of 15 s, a 40
        // s file and a limit of 30 s it becomes 25 s. A sample rate of 0 makes the limit infinite
        // or NaN, and the length then stays as it was.
        if (!std::isfinite(limitSeconds)) return;
        const double c = std::max(std::min(duration - start.get(), limitSeconds), minimumLength);
        if (c != length.get()) {
            audition->stop();
            length.set(c);
        }
    }
    // Never below the minimum, so the slider's range does not shrink to nothing in a short file.
    // With 0.3 s and a minimum of 0.2 s the slider reaches 0.2, while setStart still stops at 0.1.
    double startUpper() const { return std::max(duration - minimumLength, minimumLength); }
    // Depends on the start, so it must be read again on each build. It is never below the minimum,
    // which is the lower end of the length slider.
    double lengthUpper() const {
        return std::max(minimumLength, std::min(limitSeconds, duration - start.get()));
    }
};

// A range a slider or stepper can take, whatever the source says.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Draws back to front: bars, selection, playhead. Seconds become x positions as a share of the
// duration times the width.
void drawWaveform(GraphicsContext& g, Size size, const std::vector<float>& overview, double duration, double start,
                  double length, std::optional<double> played) {
    const double w = std::max(size.width, 1.0);
    const double h = size.height;
    const double mid = h / 2;
    if (!overview.empty()) {
        const double step = w / double(overview.size());
        // Leaves a gap of one point between bars while there is room; with a step below 2 the bars
        // stay one point wide and the gap closes.
        const double barWidth = std::max(step - 1, 1.0);
        for (std::size_t i = 0; i < overview.size(); ++i) {
            // A peak of 0.5 in a height of 68 gives 0.5 * 34 * 0.85 = 14.45 above and below the
            // middle. Silence still draws a thin line, 2 points high.
            const double half = std::max(double(overview[i]) * mid * 0.85, 1.0);
            g.fill(Path::rectangle({double(i) * step, mid - half, barWidth, 2 * half}), OrvekPalette::textSecondary);
        }
    }
    // Without a positive duration the divisions below have no meaning, so only the bars are drawn.
    if (!(std::isfinite(duration) && duration > 0)) return;
    const double x = start / duration * w;
    // At least 2 points wide so that a short slice in a long file stays visible: 1 s of 600 s on a
    // width of 440 would be only 0.73. The cut at the right edge comes last and wins.
    const double width = std::min(std::max(length / duration * w, 2.0), w - x);
    const Rect selection{x, 0, width, h};
    g.fill(Path::rectangle(selection), OrvekPalette::accentPurple.opacity(0.28));
    g.stroke(Path::rectangle(selection), OrvekPalette::accentPurple, StrokeStyle{1});
    if (played) {
        // The played time counts from the start of the slice, not of the file, so the start is
        // added.
        const double px = std::min((start + *played) / duration * w, w);
        g.stroke(Path::line({px, 0}, {px, h}), OrvekPalette::accentOrange, StrokeStyle{2});
    }
}

Node secondary(Node text) { return text.foreground(OrvekPalette::textSecondary); }

// A value's seconds row (label, number field, stepper) over its slider.
Node valueBlock(const std::string& label, const std::string& identifier, const std::string& sliderLabel,
                Binding<double> value, double lower, double upper) {
    // Number field, stepper and slider share one binding, so a change in one shows in the others.
    // The bounds given here reach only the stepper and the slider; a typed number is limited by
    // the binding's setter.
    Node seconds = HStack({Text(label).font(Font::callout().weighted(FontWeight::semibold)), Spacer(),
                           Node(NumberField{label + " in seconds", value, 2, HAlign::trailing})
                               .accessibilityIdentifier(identifier + "-seconds")
                               .frame(94, std::nullopt),
                           secondary(Text("s")),
                           Node(Stepper{Empty(), value, lower, upper, 0.1}).fixedSize().accessibilityLabel(label)});
    Node slider = Node(Slider{value, lower, upper, std::nullopt, sliderLabel}).accessibilityIdentifier(identifier);
    return VStack({seconds, slider}, 3, HAlign::leading);
}

} // namespace

// Start is rounded down to a frame and the length to the nearest one; the end is exclusive. At a
// rate of 48000, a start of 1.5 s and a length of 2 s give first 72000 and end 168000, if the
// limit and the file allow it.
OrvekAudioSlice OrvekSampleSliceView::slice(const OrvekSampleSource& source, double start, double length) {
    const double firstFrame = std::floor(start * source.rate);
    // Tested before the conversion, since converting NaN or infinity to an integer is undefined.
    const std::int64_t first = std::isfinite(firstFrame) ? std::max<std::int64_t>(std::int64_t(firstFrame), 0) : 0;
    const double frames = std::round(length * source.rate); // halves away from zero
    // A length under two frames, or one that is not finite, gives a single frame. The cap of
    // 9.0e18 lies just below the largest 64-bit value, so the conversion cannot overflow.
    std::int64_t n = std::isfinite(frames) && frames >= 2 ? std::int64_t(std::min(frames, 9.0e18)) : 1;
    n = std::min(n, source.limit);
    return {first, std::min(first + n, source.frames)};
}

std::string OrvekSampleSliceView::timeText(double seconds) {
    // Rounded to the hundredths shown first, so that 59.999 s reads 1:00.00, not 0:60.00.
    const double shown = std::isfinite(seconds) ? std::round(seconds * 100) / 100 : 0;
    // 75.5 s gives one minute and a remainder of 15.50, shown as 1:15.50; the format pads the
    // seconds to five characters, so 5 s reads 0:05.00.
    const long long minutes = static_cast<long long>(std::trunc(shown)) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%05.2f", minutes, std::fmod(shown, 60.0));
    return text;
}

Node OrvekSampleSliceView::body(BuildContext& context) const {
    auto slot = context.state("audition", std::make_shared<AuditionSlot>()).get();
    // The audition is made here and not in the slot's initial value, because that expression is
    // evaluated on every build while makeAudition should run only for the first. Without a factory
    // a default audition is used.
    if (!slot->audition) slot->audition = makeAudition ? makeAudition() : std::make_shared<OrvekSliceAudition>();
    const std::shared_ptr<OrvekSliceAudition> audition = slot->audition;
    observe(context, *audition, {&audition->position});

    const OrvekSampleSource& source = request.source;
    const double duration = double(source.frames) / source.rate;
    const Selection selection{context.state<double>("start", initialStart), context.state<double>("length", initialLength),
                              audition, duration, double(source.limit) / source.rate, minimumLength};
    const double start = selection.start.get();
    const double length = selection.length.get();
    // Computed once per build and captured by both Preview and Import Slice, so the imported
    // frames are the ones the preview is asked to play.
    const OrvekAudioSlice chosen = slice(source, start, length);

    Node header = VStack({Text("Slice Audio for Pad " + std::to_string(request.pad + 1)).font(Font::title3().bold()),
                          secondary(Text(request.url.filename().string()).lineLimit(1)),
                          secondary(Text("Choose up to 30 seconds from this " + timeText(duration) +
                                         " file. The original audio won’t change.")
                                        .font(Font::callout()))},
                         4, HAlign::leading);

    // The playhead moves every 50 ms: only the waveform shows it.
    const std::vector<float> overview = source.overview;
    // The drawing runs after body has returned, so it captures copies of the overview and the
    // values instead of references into the request.
    Node canvas = Live(audition->position, [](const std::optional<double>& p) { return p; },
                       [overview, duration, start, length](const std::optional<double>& played) {
                           return Canvas([overview, duration, start, length, played](GraphicsContext& g, Size size) {
                               drawWaveform(g, size, overview, duration, start, length, played);
                           });
                       });
    // The position across the waveform becomes the new start: x = 110 of 440 in a 40 s file asks
    // for 10 s. A drag beyond an edge is clamped by setStart, and the length shrinks only if the
    // rest of the file is too short.
    DragGesture pick{0, [selection, duration](const DragValue& drag) {
                         selection.setStart(duration * drag.location.x / std::max(drag.size.width, 1.0));
                     }, {}};
    Node waveform = ZStack({Fill(OrvekPalette::well, Shape::roundedRectangle(8)),
                            canvas.contentShape().onDrag(pick).accessibilityHidden(true)})
                        .frame(FlexFrame{.maxWidth = kInfinity})
                        .frame(std::nullopt, 68);

    const Font timeFont = Font::system(Font::caption().size, FontWeight::regular, FontDesign::monospaced);
    Node times = HStack({Text(timeText(start)).foreground(OrvekPalette::accentPurple), Spacer(),
                         Text(timeText(start + length)).foreground(OrvekPalette::accentPurple), Spacer(),
                         secondary(Text(timeText(duration)))})
                     .font(timeFont);

    // Both bindings write through the setters, never straight to the state, so the controls read
    // back the clamped value.
    Binding<double> startValue{[selection] { return selection.start.get(); },
                               [selection](double v) { selection.setStart(v); }};
    Binding<double> lengthValue{[selection] { return selection.length.get(); },
                                [selection](double v) { selection.setLength(v); }};
    Node controls = VStack({valueBlock("Start", "orvek-slice-start", "Start of slice", startValue, 0,
                                       finiteOr(selection.startUpper(), minimumLength)),
                            valueBlock("Length", "orvek-slice-length", "Length of slice", lengthValue, minimumLength,
                                       finiteOr(selection.lengthUpper(), minimumLength))},
                           10, HAlign::leading);

    const std::optional<std::string>& failure = audition->failure.get();
    // The text argument is evaluated even when there is no failure, so value_or is needed; reading
    // the empty optional directly would be undefined.
    Node failureText = When(failure.has_value(), Text(failure.value_or(""))
                                                     .font(Font::caption())
                                                     .foreground(OrvekPalette::accentPink));

    // Busy counts as previewing too, so a press in that phase stops the audition instead of
    // calling play again. The handler captures this value, so it does what the button's title said
    // when it was built.
    const bool previewing = audition->isPlaying.get() || audition->isBusy.get();
    const auto url = request.url;
    const auto enable = enableAudio;
    auto previewAction = [audition, previewing, url, chosen, enable] {
        if (previewing) audition->stop();
        else audition->play(url, chosen.first, chosen.end, enable);
    };
    Node preview = Node(Button{HStack({Symbol(previewing ? "stop.fill" : "play.fill"),
                                       Text(previewing ? "Stop Preview" : "Preview")},
                                      6),
                               previewAction, borderedButtonStyle()})
                       .accessibilityIdentifier("orvek-slice-preview");
    const auto close = dismiss;
    Node cancel = Node(Button::titled(
                           "Cancel",
                           [audition, close] {
                               audition->stop();
                               if (close) close();
                           },
                           borderedButtonStyle()))
                      .keyboardShortcut("escape");
    const auto importSlice = onImport;
    // The preview is stopped before the slice is handed over. Unlike Cancel, this does not call
    // dismiss; closing the sheet is left to the receiver of the slice.
    Node import = Node(Button::titled(
                           "Import Slice",
                           [audition, importSlice, chosen] {
                               audition->stop();
                               if (importSlice) importSlice(chosen);
                           },
                           borderedButtonStyle(true)))
                      .keyboardShortcut("return")
                      .accessibilityIdentifier("orvek-import-slice");
    Node buttons = HStack({preview, Spacer(), cancel, import});

    // onDisappear stops the preview when the picker goes away without either button, and fitLength
    // waits for onAppear so that it does not write state during a build.
    return VStack({header, waveform, times, controls, failureText, buttons}, 16, HAlign::leading)
        .padding(20)
        .frame(480, std::nullopt)
        .onAppear([selection] { selection.fitLength(); })
        .onDisappear([audition] { audition->stop(); })
        .accessibilityIdentifier("orvek-sample-slice-picker");
}

// The main view's slice sheet: the picker for the request, a new one (selection and audition)
// for every request; Cancel clears the request, which closes the sheet.
Node OrvekView::sliceView(const OrvekControls::SliceRequest& request,
                          std::function<platform::runtime::Task<bool>()> enableAudio,
                          std::function<void(OrvekAudioSlice)> onImport, double start, double length,
                          double minimumLength) const {
    // The dismiss callback may outlive the controls, so it holds them weakly and does nothing once
    // they are gone. It clears the request only if one is set.
    std::weak_ptr<OrvekControls> weak = controls;
    auto dismiss = [weak] {
        auto c = weak.lock();
        if (c && c->sampleSlice.get()) c->sampleSlice = std::nullopt;
    };
    return Node(OrvekSampleSliceView{request, std::move(enableAudio), std::move(onImport), dismiss, start, length,
                                     minimumLength})
        .id(request.id.uppercaseString());
}
