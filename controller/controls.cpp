/*
 * Keeps one document, the engine and the published view state in step. poll() carries engine
 * readings into published values and, when hosted, the engine's workspace into the document;
 * loadDocument() goes the other way, from a document into the engine. Playback starts
 * asynchronously: play() draws a number from playRequest, and runPlay() waits for the audio and
 * goes on only while that number is current, so stop() cancels a waiting start by raising the
 * counter. Both ways of replacing the document leave undo and redo empty.
 */
#include "controller/controls.h"
#include "controller/failure_text.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include <uuid/uuid.h>

#include "platform/foundation/application_support.h"
#include "platform/foundation/error.h"
#include "platform/runtime/task.h"

using platform::runtime::Task;

namespace {

// Called from the initializer list, so a missing engine throws before the document is read through
// its pointer.
std::shared_ptr<OrvekEngineHandle> requireEngine(std::shared_ptr<OrvekEngineHandle> engine) {
    if (!engine || engine->pointer == nullptr) {
        throw std::invalid_argument("OrvekControls needs an engine");
    }
    return engine;
}

OrvekControls::AudioStart requireAction(OrvekControls::AudioStart startAudio) {
    if (!startAudio) {
        throw std::invalid_argument("OrvekControls needs an audio-start action");
    }
    return startAudio;
}

std::array<std::uint8_t, 16> randomUUID() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    std::array<std::uint8_t, 16> result{};
    std::copy(std::begin(bytes), std::end(bytes), result.begin());
    return result;
}

// Assigns only a value that differs, so that an unchanged value notifies nobody.
template <class T, class U>
void assignChanged(platform::runtime::Published<T>& property, U&& value) {
    if (!(property.get() == value)) {
        property = T(std::forward<U>(value));
    }
}

} // namespace

// Members initialize in declaration order, engine before document. The document must read
// this->engine, because the parameter of the same name has already been moved from.
OrvekControls::OrvekControls(std::shared_ptr<OrvekEngineHandle> engine, bool hosted,
                             std::optional<OrvekSampleAssetStore> sampleStore, AudioStart startAudio)
    : engine(requireEngine(std::move(engine))),
      hosted(hosted),
      startAudio(requireAction(std::move(startAudio))),
      document(*this, OrvekDocument::fromWorkspace(orvek_workspace(this->engine->pointer))),
      sampleLoad(randomUUID()),
      sampleStore(sampleStore ? std::move(*sampleStore) : defaultSampleStore()) {
    if (!this->hosted) {
        startSavedTakeRefresh();
    }
}

OrvekSampleAssetStore OrvekControls::defaultSampleStore() {
    return OrvekSampleAssetStore{platform::applicationSupportFolder() / "Orvek" / "Sample Assets"};
}

std::int64_t OrvekControls::meterLevel(float peak) {
    const double value = peak;
    if (!(value > 0.001)) {
        return 0; // silence, a negative peak or NaN
    }
    // Three decibels per step, with zero at -54 dB: a peak of 0.1 is -20 dB, (−20 + 54) / 3 =
    // 11.33, level 11. Full scale, 1.0, gives 18.
    const double x = (20 * std::log10(value) + 54) / 3;
    if (x < 0) {
        return 0;
    }
    // Also catches an infinite peak, which the integer cast below could not represent.
    if (!(x < 18)) {
        return 18;
    }
    return static_cast<std::int64_t>(x);
}

void OrvekControls::poll() {
    OrvekEngine* const e = engine->pointer;
    assignChanged(playingSamplePads, orvek_sample_playing_pads(e));
    if (finishingTake.get() || capturingTake.get()) {
        pollTakeCapture();
    }
    if (playingTake.get() && !orvek_take_is_playing(e)) {
        playingTake = false;
    }
    assignChanged(playhead, static_cast<std::int64_t>(orvek_playhead(e)));
    assignChanged(level, meterLevel(orvek_output_peak(e)));
    assignChanged(hostTempo, static_cast<std::int64_t>(orvek_running_tempo(e)));
    if (hosted) {
        adoptEngineWorkspace();
    }
}

void OrvekControls::adoptEngineWorkspace() {
    auto candidate = OrvekDocument::fromWorkspace(orvek_workspace(engine->pointer));
    // Equal workspaces end here, so ordinary ticks keep the undo history.
    if (candidate == document.get()) {
        return;
    }
    document = std::move(candidate);
    // The entries describe edits to the replaced document; applying them to the new one would mix
    // the two.
    if (!undo->empty()) {
        undo = {};
    }
    if (!redo->empty()) {
        redo = {};
    }
    if (document->followsHost) {
        stop();
    }
}

void OrvekControls::stop() {
    OrvekEngine* const e = engine->pointer;
    // Raising the counter makes a take task still waiting under the old number stale.
    ++takeRequest;
    startingTake = false;
    finishCapture();
    orvek_take_stop_playback(e);
    playingTake = false;
    ++playRequest;
    startingPlayback = false;
    if (playing.get()) {
        playing = false;
    }
    if (recording.get()) {
        recording = false;
    }
    samplePadHeld.clear();
    for (auto& ticket : samplePadTickets) {
        ++ticket;
    }
    // Until the audio has started nothing renders, so nothing sounds; a stop-all left pending
    // until then would drop the pad trigger that starts the audio.
    if (hosted || audioStarted) {
        orvek_sample_stop(e);
    }
    orvek_set_playing(e, 0);
}

void OrvekControls::play() {
    if (document->followsHost || playing.get() || startingPlayback || playingTake.get()) {
        return;
    }
    startingPlayback = true;
    const std::int64_t ticket = ++playRequest;
    platform::runtime::startTask(runPlay(shared_from_this(), ticket));
}

Task<void> OrvekControls::runPlay(std::shared_ptr<OrvekControls> self, std::int64_t ticket) {
    auto audio = self->enableAudio();
    const bool started = co_await audio;
    // A stale task leaves startingPlayback alone, since it may now belong to a newer request.
    if (self->playRequest != ticket) {
        co_return; // a stop or a newer play came in between
    }
    self->startingPlayback = false;
    // followsHost is checked again because the document may have changed during the wait.
    if (started && !self->document->followsHost) {
        self->playing = true;
        orvek_set_playing(self->engine->pointer, 1);
    }
}

// The static coroutine takes a shared_ptr, so its frame owns the controller; a member coroutine
// would hold only a raw this.
Task<bool> OrvekControls::enableAudio() {
    return awaitAudioStart(shared_from_this());
}

Task<bool> OrvekControls::awaitAudioStart(std::shared_ptr<OrvekControls> self) {
    // Covers both a throw from the call itself and a failure delivered by the awaited task.
    try {
        auto start = self->startAudio();
        co_await start;
        self->audioStarted = true;
        co_return true;
    } catch (...) {
        self->audioError = failureText(std::current_exception(), "The audio output could not be started.");
    }
    co_return false;
}

void OrvekControls::loadDocument(OrvekDocument loaded) {
    if (!loaded.isValid()) {
        return;
    }
    // Comes after the validity check, so a rejected document does not interrupt playback.
    stop();
    if (!hosted) {
        loaded.followsHost = false;
    }
    // The engine is restored first, because the next line moves the contents out of loaded.
    loaded.restoreEngine(engine->pointer);
    document = std::move(loaded);
    undo = {};
    redo = {};
}
