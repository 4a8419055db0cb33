#include "editor/panels/orvek_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "editor/panels/document_reads.h"
#include "editor/panels/toggle_button.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_knob.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

std::string OrvekMixer::gainText(double gain) {
    // The `+` flag prints a sign on positive values too, so 3 becomes "+3.0 dB".
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", gain);
    return text;
}

Node OrvekMixer::channelStrip(std::int64_t lane) const {
    const OrvekSound& sound = controls->document->sound;
    // Each lane owns four consecutive values, with pan at offset 1 and gain at offset 3. Lane 9
    // starts at 36, so its pan is at 37 and its gain at 39. The clamp keeps the index inside lanes
    // 0 to 16.
    const std::size_t base = static_cast<std::size_t>(std::clamp<std::int64_t>(lane, 0, 16)) * 4;
    const double pan = sound.voices[base + 1];
    const double gain = sound.voices[base + 3];
    const bool muted = sound.isMuted(static_cast<int>(lane));
    const bool soloed = sound.isSoloed(static_cast<int>(lane));
    const std::string name = controls->laneName(lane);
    const Color tint = laneColor(lane);
    // Callbacks hold the controller weakly, so a control that outlives it does nothing and does
    // not keep it alive.
    std::weak_ptr<OrvekControls> weak = controls;
    // The parameter number is the same offset used to read `voices` above: 3 for gain, 1 for pan.
    auto setParameter = [weak, lane](std::int64_t parameter) {
        return [weak, lane, parameter](double v) {
            if (auto c = weak.lock()) c->setVoiceParameter(lane, parameter, v);
        };
    };
    auto send = [weak, lane](void (OrvekControls::*toggle)(std::int64_t)) {
        return [weak, lane, toggle] {
            if (auto c = weak.lock()) ((*c).*toggle)(lane);
        };
    };

    PelmarKnob gainKnob{"Gain", gainText(gain), gain, {-24, 6}, 0, tint, 44, false, setParameter(3)};
    // The getter returns the pan captured at this build, so the slider shows a new value only
    // after a rebuild.
    Binding<double> panBinding{[pan] { return pan; }, setParameter(1)};
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    return VStack({Fill(tint, Shape::circle()).frame(7, 7),
                   Text(name).lineLimit(2).multilineTextAlignment(HAlign::center).frame(FlexFrame{.minHeight = 28}),
                   Node(gainKnob), Node(Slider{panBinding, -1, 1, std::nullopt, "Pan " + name}),
                   HStack({laneToggleButton("M", 33, 33, muted, "Mute " + name, send(&OrvekControls::toggleMute)),
                           laneToggleButton("S", 33, 33, soloed, "Solo " + name, send(&OrvekControls::toggleSolo))},
                          5)},
                  10)
        .padding(9)
        .frame(FlexFrame{.maxWidth = kInfinity})
        .background(Fill(OrvekPalette::well, shape));
}

Node OrvekMixer::body(BuildContext& context) const {
    // The channels' names, knobs, mutes and solos.
    observe(context, controls->document, [](const OrvekDocument& d) {
        return std::tuple(d.sound.voices, d.sound.muted, d.sound.solo, document_reads::laneNames(d));
    });
    Node header = HStack({Text("MIXER").font(Font::system(11, FontWeight::bold)).foreground(OrvekPalette::textSecondary),
                          Spacer(), bankPicker});
    std::vector<Node> strips;
    for (std::int64_t lane : tracks) {
        strips.push_back(channelStrip(lane).id("lane-" + std::to_string(lane)));
    }
    Node grid = Grid({GridItem::adaptive(columnMinimum, kInfinity, columnSpacing)}, std::move(strips), columnSpacing);
    return VStack({header, grid}, 10, HAlign::leading).padding(12);
}
