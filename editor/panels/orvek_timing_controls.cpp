#include "editor/panels/orvek_timing_controls.h"

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "editor/panels/sound_writes.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_knob.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

void setField(OrvekControls& controls, std::uint32_t OrvekSound::*field, double value) {
    // NaN and infinity are dropped here. Otherwise `rounded` would turn them into 0 or the largest
    // integer and overwrite a good setting.
    if (!std::isfinite(value)) {
        return;
    }
    // The edit is made on a copy, so the document's sound is untouched until `writeSound` runs.
    OrvekSound sound = controls.document->sound;
    sound.*field = OrvekTimingControls::rounded(value);
    writeSound(controls, std::move(sound));
}

PelmarKnob timingKnob(std::string title, std::uint32_t value, ClosedRange range, double reset,
                      std::function<void(double)> onChange) {
    return PelmarKnob{std::move(title), std::to_string(value) + "%", static_cast<double>(value), range, reset,
                      OrvekPalette::accentOrange, 25, true, std::move(onChange)};
}

} // namespace

std::uint32_t OrvekTimingControls::rounded(double value) {
    const double r = std::round(value);
    // Written as a negated test so that NaN also gives 0, along with zero and negatives. 62.5
    // becomes 63 and 0.4 becomes 0.
    if (!(r > 0)) {
        return 0;
    }
    constexpr double most = std::numeric_limits<std::uint32_t>::max();
    // Converting a double beyond the integer's range is undefined, so large values stop at the
    // maximum before the cast.
    return r >= most ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

void OrvekTimingControls::setSwing(OrvekControls& controls, double value) { setField(controls, &OrvekSound::swing, value); }

void OrvekTimingControls::setHumanize(OrvekControls& controls, double value) {
    setField(controls, &OrvekSound::humanize, value);
}

Node OrvekTimingControls::body(BuildContext& context) const {
    observe(context, controls->document, [](const OrvekDocument& d) { return std::tuple(d.sound.swing, d.sound.humanize); });
    const OrvekSound& sound = controls->document->sound;
    std::weak_ptr<OrvekControls> weak = controls;
    auto send = [weak](void (*set)(OrvekControls&, double)) {
        return [weak, set](double v) {
            if (auto c = weak.lock()) set(*c, v);
        };
    };
    return HStack({Node(timingKnob("Swing", sound.swing, {50, 75}, 50, send(&OrvekTimingControls::setSwing))),
                   Node(timingKnob("Humanize", sound.humanize, {0, 100}, 0, send(&OrvekTimingControls::setHumanize)))},
                  11);
}
