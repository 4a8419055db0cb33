// The editor of the selected sample pad, under the bank's grid: the pad's number and status with
// the button that imports or replaces its audio; for a pad without playable audio a short
// notice; for a ready pad its waveform with the trim range, the Trim Start and Trim End sliders,
// the Tune, Gain and Pan knobs, Reverse and the trigger mode. It keeps no state and changes
// nothing itself: every control reports an edit, and the editor is built again from the state
// that comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controller/sample_pad_state.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

// The trim range the editor shows and sends: the state's range made finite, within 0 to 1 and
// at least one frame long.
struct OrvekSampleTrim {
    double gap = 1;      // one frame as a fraction of the sample (1 below two frames)
    double start = 0;    // S
    double end = 1;      // E
    double startMax = 0; // the largest start the Trim Start slider sends
    double endMin = 1;   // the smallest end the Trim End slider sends

    static OrvekSampleTrim of(const OrvekSamplePadState& state);
    // A slider's new value as it is sent: a value that is not finite keeps the current one.
    double sentStart(double value) const;
    double sentEnd(double value) const;
};

// One column of the waveform: where it stands (0 to 1 across), its extent (-1 to 1, high above
// low) and whether it lies in the trim range.
struct OrvekWaveColumn {
    double position = 0;
    double high = 0;
    double low = 0;
    bool inRange = false;
    friend bool operator==(const OrvekWaveColumn&, const OrvekWaveColumn&) = default;
};

struct OrvekSamplePadEditor {
    static constexpr std::size_t mostColumns = 512;

    std::int64_t pad = 0; // 0 to 7
    OrvekSamplePadState state;
    std::function<void()> onImport;
    std::function<void(const OrvekSamplePadEdit& edit)> onEdit;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

    // The texts the editor shows.
    static std::string importTitle(const OrvekSamplePadState::Source& source);
    // The notice of a pad without playable audio; empty for a ready pad.
    static std::string notice(const OrvekSamplePadState::Source& source);
    // Seconds with three decimals when the duration is known, else a percentage of the sample.
    static std::string trimText(double fraction, double duration);
    static std::string tuneText(std::int64_t semitones);
    static std::string gainText(double dB);
    static std::string panText(double pan);
    // The values the knobs show.
    static std::int64_t shownTune(const OrvekSamplePadState& state);
    static double shownGain(const OrvekSamplePadState& state);
    static double shownPan(const OrvekSamplePadState& state);
    // The Tune knob's value in whole semitones, rounded half away from zero.
    static std::int64_t tuneOf(double knobValue);

    // At most 512 columns over the peaks, each reading the peak under its centre.
    static std::vector<OrvekWaveColumn> waveColumns(const std::vector<OrvekSamplePadState::Peak>& peaks,
                                                    const OrvekSampleTrim& trim);
    // The trim shading, the centre line and the columns, the ones outside the range first.
    static void drawWaveform(orvek::ui::GraphicsContext& g, orvek::ui::Size size,
                             const std::vector<OrvekSamplePadState::Peak>& peaks, const OrvekSampleTrim& trim);

private:
    orvek::ui::Node importRow() const;
    orvek::ui::Node waveform(const OrvekSampleTrim& trim) const;
    orvek::ui::Node trimBlock(const OrvekSampleTrim& trim, bool isStart) const;
    orvek::ui::Node playbackControls() const;
    void send(const OrvekSamplePadEdit& edit) const;
};
