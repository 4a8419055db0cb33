// The slice picker, the main view's sheet while the controller holds a slice request: the long
// file's overview waveform with the selection drawn on it, where the slice starts and how long it
// is (at most what a pad holds), a preview of the slice, and its import.
//
//   OrvekSampleSliceView{request, enableAudio, onImport, dismiss}
//
// It keeps its audition for as long as it is shown and stops it when it goes. It does not close
// itself after an import: the controller's import clears the request, which closes the sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controller/controls.h"
#include "editor/samples/slice_audition.h"
#include "platform/runtime/task.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekSampleSliceView {
    OrvekControls::SliceRequest request;
    OrvekSliceAudition::EnableAudio enableAudio;
    std::function<void(OrvekAudioSlice slice)> onImport;
    std::function<void()> dismiss; // closes the sheet
    double initialStart = 0;       // seconds
    double initialLength = 30;     // seconds
    double minimumLength = 0.01;   // the shortest slice, in seconds
    // Makes the audition when the view is first shown; empty: the real one.
    std::function<std::shared_ptr<OrvekSliceAudition>()> makeAudition = {};

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

    // Frames of the selection: the first frame at or before the start; the length rounded to
    // whole frames, halves away from zero (at least 1, at most the source's limit); never past
    // the end of the file.
    static OrvekAudioSlice slice(const OrvekSampleSource& source, double start, double length);
    // "m:ss.ss": whole minutes, then the seconds within the minute, to the hundredth.
    static std::string timeText(double seconds);
};
