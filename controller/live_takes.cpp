// Live takes: captures of what the engine plays, their playback, the take library and take files.
#include "controller/controls.h"
#include "controller/failure_text.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

#include "platform/foundation/text_search.h"
#include "platform/runtime/background.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/task.h"
#include "storage/sample_package.h"
#include "storage/take_midi.h"

using platform::runtime::Priority;
using platform::runtime::runInBackground;
using platform::runtime::Task;

namespace {

constexpr const char* unsavedBeforeRecording =
    "Save the current clip or discard it from Takes before recording another.";
constexpr const char* recordingRefused =
    "Orvek couldn’t start recording. If you just stopped playback, wait a moment and try again.";
constexpr const char* noNotesCaptured = "No notes captured. Start a beat or play the pads while recording.";
constexpr const char* recordingLimit =
    "Live Take reached its recording limit. The captured portion is ready to save.";
constexpr const char* samplesMissing =
    "Some samples are missing. The rest of the take will play. Open the portable Orvek Take file to restore its audio.";
constexpr const char* playRefused = "The take could not play. Wait for the audio engine to stop and try again.";
constexpr const char* unsavedBeforeOpening =
    "Save or discard the current take from the Takes menu before opening another.";

constexpr std::string_view takeFailure = "The take could not be saved or opened.";
// Counted in Unicode scalars, not bytes, so a name of 60 accented letters can take more than 60
// bytes.
constexpr std::size_t maximumNameScalars = 60;

// The engine's take recorder states that end a capture.
constexpr std::int32_t takeFinished = 4;
constexpr std::int32_t takeFull = 5;

// The first `limit` Unicode scalars of UTF-8 text (a stray byte counts as one).
std::string firstScalars(const std::string& text, std::size_t limit) {
    // A scalar is counted at its first byte, and continuation bytes (10xxxxxx) are passed over, so
    // the cut never falls inside a character. With limit 2, "aéb" (bytes a, C3, A9, b) counts a
    // and C3, skips A9 and stops at b, giving the three bytes of "aé".
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && scalars++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char holding a non-ASCII byte can have.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// Covers the three phases of a capture in order: waiting for audio, recording, and waiting for the
// engine to close the take. Playback of a take is not included, so callers that must exclude it
// test playingTake as well.
bool OrvekControls::takeUnderWay() const {
    return startingTake.get() || capturingTake.get() || finishingTake.get();
}

// --- Capture ---

void OrvekControls::toggleLiveTake() {
    if (capturingTake.get()) {
        finishCapture();
        return;
    }
    if (hosted || startingTake.get() || finishingTake.get() || playingTake.get()) {
        return;
    }
    if (hasUnsavedTake.get()) {
        audioError = std::string(unsavedBeforeRecording);
        return;
    }
    // takeRequest is shared by capture, playback, opening and discarding. Each task keeps the
    // number it was started with and gives up after a wait if the counter has moved on, so the
    // newest request wins.
    const std::int64_t generation = ++takeRequest;
    // Set before the task starts, so a second toggle during the wait for audio is ignored instead
    // of starting another capture.
    startingTake = true;
    platform::runtime::startTask(beginCapture(shared_from_this(), generation));
}

// Holding `self` as a shared_ptr keeps the controller alive while the coroutine is suspended.
Task<void> OrvekControls::beginCapture(std::shared_ptr<OrvekControls> self, std::int64_t generation) {
    auto audio = self->enableAudio();
    const bool started = co_await audio;
    if (self->takeRequest != generation) {
        co_return; // a stop, a discard or a newer take request came in between
    }
    self->startingTake = false;
    if (!started) {
        co_return;
    }
    // Notes the samples the pads use at the moment recording starts, keyed by token;
    // pollTakeCapture hands this table to OrvekLiveTake::fromEngine. Filled after the wait for
    // audio, so pad changes made during that wait are included.
    self->capturedPatches.clear();
    for (const std::optional<OrvekFrozenSample>& requested : self->samplesRequested) {
        if (requested) {
            self->capturedPatches.emplace(requested->token, *requested);
        }
    }
    OrvekEngine* const e = self->engine->pointer;
    // The recorder is started before the transport, so the pattern's first notes fall inside the
    // take. A refusal returns here with the transport untouched.
    if (!orvek_take_begin(e)) {
        self->audioError = std::string(recordingRefused);
        co_return;
    }
    self->capturingTake = true;
    // A pattern that is already running carries on without a restart. Otherwise raising
    // playRequest drops a pending pattern start, which would compete with this one.
    if (!self->playing.get()) {
        ++self->playRequest;
        self->startingPlayback = false;
        self->playing = true;
        orvek_set_playing(e, 1);
    }
}

// Only asks the engine to end the take. The result is collected by pollTakeCapture once the engine
// reports a final state; until then finishingTake keeps new captures, playback and opening out.
void OrvekControls::finishCapture() {
    if (!capturingTake.get()) {
        return;
    }
    orvek_take_end(engine->pointer);
    capturingTake = false;
    finishingTake = true;
}

// Needs to be called repeatedly, since it returns at once while the engine is in any state but 4
// or 5. It is the step that turns a finished recording into the active, unsaved take.
void OrvekControls::pollTakeCapture() {
    OrvekEngine* const e = engine->pointer;
    const std::int32_t state = orvek_take_state(e);
    if (state != takeFinished && state != takeFull) {
        return;
    }
    // Still true when the engine ended the take itself, for example at state 5, without
    // finishCapture having run.
    if (capturingTake.get()) {
        capturingTake = false;
    }
    if (finishingTake.get()) {
        finishingTake = false;
    }
    // An empty result means nothing was captured: activeTake and hasUnsavedTake stay as they were,
    // and the recording limit message is not shown even at state 5.
    std::optional<OrvekLiveTake> take = OrvekLiveTake::fromEngine(e, capturedPatches);
    if (!take) {
        audioError = std::string(noNotesCaptured);
        return;
    }
    take->name = capturedTakeName(std::chrono::system_clock::now());
    activeTake = std::move(take);
    hasUnsavedTake = true;
    if (state == takeFull) {
        audioError = std::string(recordingLimit);
    }
}

// Uses local time, with the month name from the current C locale and the day unpadded: 5 March,
// 14:07:09 gives "Take Mar 5 14-07-09" in the "C" locale.
std::string OrvekControls::capturedTakeName(platform::Date date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    char month[32];
    char time[32];
    const std::size_t monthLength = std::strftime(month, sizeof month, "%b", &local);
    const std::size_t timeLength = std::strftime(time, sizeof time, "%H-%M-%S", &local);
    return "Take " + std::string(month, monthLength) + " " + std::to_string(local.tm_mday) + " " +
           std::string(time, timeLength);
}

// --- Playback ---

void OrvekControls::toggleTakePlayback() {
    if (playingTake.get()) {
        stop();
        return;
    }
    if (!activeTake->has_value() || takeUnderWay()) {
        return;
    }
    // The task gets its own copy of the take, so replacing or discarding activeTake during the
    // load cannot change what it is working on.
    const std::int64_t generation = ++takeRequest;
    platform::runtime::startTask(playTake(shared_from_this(), **activeTake, generation));
}

Task<void> OrvekControls::playTake(std::shared_ptr<OrvekControls> self, OrvekLiveTake take, std::int64_t generation) {
    auto audio = self->enableAudio();
    const bool started = co_await audio;
    if (!started || self->takeRequest != generation) {
        co_return;
    }
    ++self->playRequest; // a pending pattern start is dropped
    self->startingPlayback = false;
    if (self->recording.get()) {
        self->recording = false;
    }
    // The worker gets copies of the references and the store, so it touches no controller state
    // off the controller's own flow.
    const std::vector<OrvekSampleAssetRef> references = take.frozenSampleRefs();
    const OrvekSampleAssetStore store = self->sampleStore;
    auto loading = runInBackground(Priority::userInitiated, [references, store] {
        return OrvekSamplePackage::loadNativeSamples(references, store);
    });
    OrvekNativeSampleTable samples;
    try {
        samples = co_await loading;
    } catch (const std::exception&) {
        if (self->takeRequest == generation) {
            self->audioError = failureText(std::current_exception(), takeFailure);
        }
        co_return;
    }
    // Checked a second time because loading samples is another wait in which a newer request can
    // arrive.
    if (self->takeRequest != generation) {
        co_return;
    }
    OrvekEngine* const e = self->engine->pointer;
    // The take has to be accepted before the pattern is stopped, so a refusal leaves `playing` and
    // the engine's transport alone.
    if (!take.play(e, samples)) {
        self->audioError = std::string(playRefused);
        co_return;
    }
    orvek_set_playing(e, 0);
    if (self->playing.get()) {
        self->playing = false;
    }
    self->playingTake = true;
    // Missing samples do not prevent playback; the warning is set after the take has started.
    const bool missing = std::any_of(references.begin(), references.end(),
                                     [&](const OrvekSampleAssetRef& reference) { return !samples.contains(reference); });
    if (missing) {
        self->audioError = std::string(samplesMissing);
    }
}

// --- Library ---

void OrvekControls::saveTake(std::string name) {
    if (!activeTake->has_value() || savingTake.get()) {
        return;
    }
    OrvekLiveTake copy = **activeTake;
    // Remembers the id of the active take before the copy may get a new one, so storeTake can tell
    // whether that take is still active.
    const platform::UUID startingId = copy.id;
    const std::string trimmed = platform::trimmingWhitespaceAndNewlines(name);
    // A blank name keeps the take's present name.
    if (!trimmed.empty()) {
        copy.name = firstScalars(trimmed, maximumNameScalars);
    }
    const bool savedBefore = std::any_of(savedTakes->begin(), savedTakes->end(),
                                         [&](const OrvekLiveTakeLibrary::Item& item) { return item.id == copy.id; });
    if (savedBefore) {
        copy.id = platform::UUID::random(); // a second file, never an overwrite of the first
    }
    savingTake = true;
    platform::runtime::startTask(storeTake(shared_from_this(), std::move(copy), startingId));
}

Task<void> OrvekControls::storeTake(std::shared_ptr<OrvekControls> self, OrvekLiveTake take, platform::UUID startingId) {
    const OrvekSampleAssetStore store = self->sampleStore;
    // The lambda holds its own copies: `take` can still be moved into activeTake afterwards, and
    // &store points at a copy that lives as long as the call.
    auto saving = runInBackground(Priority::utility, [take, store] { OrvekLiveTakeLibrary::save(take, &store); });
    std::exception_ptr failure;
    try {
        co_await saving;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // On failure hasUnsavedTake is left as it was, so an unsaved take can be saved again.
    if (failure) {
        self->audioError = failureText(failure, takeFailure);
        self->savingTake = false;
        co_return;
    }
    const std::optional<OrvekLiveTake>& active = self->activeTake.get();
    // Another take may have become active during the save, and it must not be replaced. If take A
    // was saved again under id B, the active take becomes B, provided A is still active.
    if (active && active->id == startingId) {
        self->activeTake = std::move(take);
        self->hasUnsavedTake = false;
    }
    // The list is refreshed before savingTake is cleared, so the next saveTake checks for a used
    // id against the updated list.
    co_await self->refreshSavedTakes();
    self->savingTake = false;
}

void OrvekControls::discardTake() {
    if (!hasUnsavedTake.get() || savingTake.get()) {
        return;
    }
    // Makes a pending playback or opening stale, so it cannot bring a take back after the discard.
    ++takeRequest;
    activeTake = std::nullopt;
    hasUnsavedTake = false;
}

Task<void> OrvekControls::refreshSavedTakes() {
    return listSavedTakes(weak_from_this());
}

// Holds the controller only weakly: a listing alone does not keep it alive.
Task<void> OrvekControls::listSavedTakes(std::weak_ptr<OrvekControls> controls) {
    auto listing = runInBackground(Priority::utility, [] { return OrvekLiveTakeLibrary::items(); });
    std::optional<std::vector<OrvekLiveTakeLibrary::Item>> items;
    try {
        items = co_await listing;
    } catch (const std::exception&) {
        co_return; // the previous listing stays
    }
    // If the controller went away during the listing, the result is dropped.
    if (const std::shared_ptr<OrvekControls> self = controls.lock()) {
        self->savedTakes = std::move(*items);
    }
}

void OrvekControls::startSavedTakeRefresh() {
    // Deferred to the main run loop because weak_from_this() is empty until a shared_ptr owns the
    // controller, as during construction. The weak `lifetime` guards the raw `this` if the
    // controller is destroyed before the post runs.
    platform::runtime::RunLoop::main().post([this, alive = std::weak_ptr<const bool>(lifetime)] {
        if (!alive.expired()) {
            platform::runtime::startTask(listSavedTakes(weak_from_this()));
        }
    });
}

// --- Take files ---

void OrvekControls::openTake(std::filesystem::path url) {
    if (takeUnderWay() || playingTake.get()) {
        return;
    }
    if (hasUnsavedTake.get()) {
        audioError = std::string(unsavedBeforeOpening);
        return;
    }
    const std::int64_t generation = ++takeRequest;
    platform::runtime::startTask(loadTake(shared_from_this(), std::move(url), generation));
}

Task<void> OrvekControls::loadTake(std::shared_ptr<OrvekControls> self, std::filesystem::path url,
                                   std::int64_t generation) {
    const OrvekSampleAssetStore store = self->sampleStore;
    auto reading = runInBackground(Priority::userInitiated, [url, store] { return readTakeFile(url, store); });
    std::optional<OrvekLiveTake> take;
    std::exception_ptr failure;
    try {
        take = co_await reading;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Tested before the failure, so a superseded opening reports no error.
    if (self->takeRequest != generation) {
        co_return;
    }
    if (failure) {
        self->audioError = failureText(failure, takeFailure);
        co_return;
    }
    // hasUnsavedTake stays false, as openTake required, so an opened take can be replaced without
    // saving or discarding it first.
    self->activeTake = std::move(take);
}

OrvekLiveTake OrvekControls::readTakeFile(const std::filesystem::path& url, const OrvekSampleAssetStore& store) {
    // Files chosen in the open dialog need no further grant of access on this platform.
    const platform::Bytes bytes = OrvekSamplePackage::readFile(url);
    // The extension is compared without regard to case and includes its dot. A file with any other
    // extension is decoded directly as MIDI; a package carries the same MIDI data as its body.
    if (lowercased(url.extension().string()) != "." + std::string(OrvekLiveTakeLibrary::packageExtension)) {
        return OrvekTakeMIDI::decode(bytes);
    }
    const OrvekSamplePackage package = OrvekSamplePackage::decodePackage(bytes, OrvekSamplePackage::takeKind);
    OrvekLiveTake take = OrvekTakeMIDI::decode(package.body);
    // The returned table is not needed here: playTake loads the samples from the store again when
    // the take is played.
    const std::vector<OrvekSampleAssetRef> references = take.frozenSampleRefs();
    OrvekSamplePackage::loadNativeSamples(references, store, &package); // restores them into the store
    return take;
}
