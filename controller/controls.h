// The editor's controller: one main-thread observable object that holds the project document and
// what the views show, turns user actions into engine calls and polls the engine 24 times a second.
//
//   auto controls = std::make_shared<OrvekControls>(
//       engine, /*hosted*/ true, std::nullopt, []() -> platform::runtime::Task<void> { co_return; });
//   auto poll = platform::runtime::RunLoop::main().every(
//       std::chrono::nanoseconds(std::chrono::seconds(1)) / 24, [controls] { controls->poll(); });
//
// Hold it in a std::shared_ptr: the tasks it starts keep it alive while they wait. Main thread
// only, like everything it publishes; it takes no locks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controller/engine_handle.h"
#include "controller/sample_pad_state.h"
#include "model/document.h"
#include "model/frozen_sample.h"
#include "model/grid.h"
#include "model/sample_asset_ref.h"
#include "platform/foundation/uuid.h"
#include "platform/runtime/observable.h"
#include "platform/runtime/task.h"
#include "storage/live_take.h"
#include "storage/live_take_library.h"
#include "storage/native_sample.h"
#include "storage/sample_asset_store.h"
#include "storage/sample_source.h"

class OrvekControls final : public platform::runtime::ObservableObject,
                            public std::enable_shared_from_this<OrvekControls> {
public:
    template <class T>
    using Published = platform::runtime::Published<T>;

    // Starts the audio output; awaited before every action that makes sound. It may complete
    // later, on any thread; a failure is an exception.
    using AudioStart = std::function<platform::runtime::Task<void>()>;

    // Kit and swing of a pattern edit, each present only when the edit changed it.
    struct PatternStyle {
        std::optional<std::int64_t> kit;
        std::optional<std::uint32_t> swing;
        bool operator==(const PatternStyle&) const = default;
    };

    // One undoable pattern edit.
    struct GridEdit {
        std::int64_t slot = 0;
        OrvekGrid before;
        OrvekGrid after;
        std::int64_t tempoBefore = 0;
        std::int64_t tempoAfter = 0;
        PatternStyle styleBefore;
        PatternStyle styleAfter;
        bool operator==(const GridEdit&) const = default;
    };

    // One factory groove of the current kit; id is its index within the kit.
    struct FactoryGroove {
        std::int64_t id = 0;
        std::string name;
        std::int64_t tempo = 0;
        bool operator==(const FactoryGroove&) const = default;
    };

    // The Quick Ideas, in their order; rawValue gives each one's title.
    enum class Idea { energy, sparse, fill, variation };
    static constexpr std::array<Idea, 4> allIdeas{Idea::energy, Idea::sparse, Idea::fill, Idea::variation};
    // "More Energy", "Less Busy", "Fills", "Variation".
    static std::string_view rawValue(Idea idea);

    // The key of the cached voice waveform.
    struct WaveKey {
        std::int64_t kit = 0;
        std::int64_t lane = 0;
        float tune = 0;
        float decay = 0;
        float punch = 0;
        bool operator==(const WaveKey&) const = default;
    };

    // The engine's workspace becomes the document; nothing starts and the engine is not changed.
    // Without a store, the store is "Orvek/Sample Assets" in the Application Support folder.
    // Throws std::invalid_argument for a handle without an engine or an empty audio start, and
    // platform::Error when the default store's folder cannot be determined.
    OrvekControls(std::shared_ptr<OrvekEngineHandle> engine, bool hosted,
                  std::optional<OrvekSampleAssetStore> sampleStore, AudioStart startAudio);

    // The store in "<Application Support>/Orvek/Sample Assets". Throws platform::Error when the
    // Application Support folder cannot be determined.
    static OrvekSampleAssetStore defaultSampleStore();

    // One tick of the poll timer: reads the engine and assigns each published value only when
    // it changed. In hosted mode it also takes over a workspace the host restored.
    void poll();

    // Stops everything that sounds or waits to sound; the document and audioError stay.
    void stop();

    // Starts the local transport once the audio has started. Does nothing while the document
    // follows the host, while playing or starting, or while a take plays back.
    void play();

    // Awaits the audio start: true when it succeeded; false after a failure, whose description
    // becomes audioError. Keeps the controller alive while it waits.
    platform::runtime::Task<bool> enableAudio();

    // Replaces the project in the controller and the engine after a stop; an invalid document is
    // ignored. In standalone mode the document never follows the host.
    void loadDocument(OrvekDocument document);

    // The output meter level 0 to 18 of an output peak.
    static std::int64_t meterLevel(float peak);

    // --- Pattern editing and undo (pattern_editing.cpp, undo_history.cpp) ---
    // Every change reaches the document (one publication) and the engine in the same call;
    // a request that changes nothing publishes nothing and makes no engine call. Lanes are 0 to
    // 24 (17 to 24 the sample pads), steps 0 to 63, levels 0 to 3; arguments outside those are
    // ignored.

    // document.patterns[document.slot]; valid until the document next changes.
    const OrvekGrid& currentGrid() const;
    // Sets the lane's level on steps from to `to` (inclusive) of the current grid; records no
    // undo. Sends each touched page word of a drum or acid lane, or all 32 sample words once.
    void writeSteps(std::int64_t from, std::int64_t to, std::uint32_t value, std::int64_t lane);
    // Records the change of a slot from `before` to its current grid as one undo step (with the
    // current tempo); nothing when they are equal. Ends a stroke of writeSteps calls.
    void recordGridEdit(const OrvekGrid& before, std::int64_t slot);
    // A lane pad press: while overdub is armed, writes level 1 at the playhead (one undo step)
    // when the playhead lies inside the pattern; always previews the lane once the audio runs.
    void hitLane(std::int64_t lane);
    // Arms or disarms overdub; arming starts playback unless the document follows the host.
    void toggleRecording();
    // Not undoable. Kit 0 to 2; tempo clamped to 40 to 240; host follow only when hosted (it
    // stops first); a slot that exists.
    void setKit(std::int64_t kit);
    void setTempo(std::int64_t bpm);
    void setFollowsHost(bool on);
    void selectSlot(std::int64_t slot);
    // Undoable. Length 16, 32 or 64 (later steps are kept); clearing empties rows and sample
    // rows; a copy goes to another slot, which is then selected.
    void setPatternLength(std::int64_t length);
    void clearPattern();
    void copyPattern(std::int64_t to);
    // The one way undoable edits, undo and redo change a slot: its grid, the tempo and, when
    // given, the kit and swing. Nothing happens when none of them changes.
    void applyGridEdit(std::int64_t slot, std::vector<std::uint32_t> rows, std::int64_t length,
                       std::optional<std::vector<std::uint32_t>> sampleRows, std::int64_t tempo,
                       std::optional<std::int64_t> kit, std::optional<std::uint32_t> swing, bool recordUndo);
    // Appends an edit (dropping the oldest of 32) and empties redo.
    void pushUndo(GridEdit edit);
    // Restore the newest entry's before (or after) state in its slot and select that slot.
    void undoEdit();
    void redoEdit();

    // --- Grooves, library patterns, ideas, sound edits, waveform (factory_content.cpp,
    //     pattern_ideas.cpp, sound_editing.cpp) ---

    // The factory grooves of the document's kit.
    std::vector<FactoryGroove> factoryGrooves() const;
    // Undoable loads into the current slot; an index the engine has no record for changes
    // nothing. A groove fills page 0 at length 16; a library pattern brings its length and swing,
    // and its kit when useKit is set. Both take their tempo unless the document follows the host.
    // The slot's sample-pad steps stay.
    void loadFactoryGroove(std::int64_t id);
    void loadLibraryPattern(std::int64_t index, bool useKit);
    // Varies every played page of the current slot; undoable.
    void applyIdea(Idea idea);
    // The engine's name of lanes 0 to 16; "S<n> <setting name>" or "S<n> Empty" for pads.
    std::string laneName(std::int64_t lane) const;
    // Sound edits, not undoable: the document keeps the value as given and the engine gets the
    // whole mix. Lanes 0 to 16, parameter 0 tune, 1 pan, 2 decay, 3 gain; macros 0 Punch,
    // 1 Tone, 2 Glue, 3 Width; effects 0 Filter, 1 Drive, 2 Comp. A value that is not a finite
    // 32-bit float is ignored.
    void setVoiceParameter(std::int64_t lane, std::int64_t parameter, double value);
    void setMacro(std::int64_t index, double value);
    void setEffect(std::int64_t index, double value);
    void toggleMute(std::int64_t lane);
    void toggleSolo(std::int64_t lane);
    // 160 (min, max) pairs of a drum or acid lane's voice, rendered on this thread; the last one
    // is cached until kit, lane, tune, decay or Punch change. Silence for other lanes.
    std::vector<std::pair<float, float>> waveform(std::int64_t lane);

    // --- Sample pads (sample_pads.cpp, sample_bank.cpp) ---
    // Pads 0 to 7; failures become the text of audioError and leave the document, sampleAssets
    // and the engine's bank as they were.

    using SampleAssets = std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>;

    // A request to pick a slice of a file longer than a pad may hold.
    struct SliceRequest {
        platform::UUID id; // fresh for every request
        std::int64_t pad = 0;
        std::filesystem::path url;
        OrvekSampleSource source;
        bool operator==(const SliceRequest&) const = default;
    };

    // The editor's view of each pad, pad 0 first.
    std::vector<OrvekSamplePadState> samplePadStates() const;
    OrvekSamplePadState samplePadState(std::int64_t pad) const;
    // Hands the pads to the engine as one bank, a pad without a setting or without its native
    // sample in `assets` empty. A pad keeps its token while its setting stays equal; a changed
    // one gets the next token. Throws OrvekSampleBankError (code 1: a capture would keep more
    // than 1024 settings; code 2: the engine refused the bank) or OrvekSampleAssetError; a
    // failure changes nothing but sampleToken.
    void syncSampleBank(const std::vector<std::optional<OrvekSampleSetting>>& pads, const SampleAssets& assets);
    // Applies the edit to a pad that holds a setting; an invalid or unchanged result is dropped.
    void editSamplePad(std::int64_t pad, const OrvekSamplePadEdit& edit);
    // Empties the pad (not while an import runs); no pad left makes samplePads absent.
    void clearSamplePad(std::int64_t pad);
    // Standalone only, one import at a time: decodes and stores the file (or the slice) in the
    // background and puts it on the pad. A whole file that is too long opens sampleSlice.
    void importSample(std::int64_t pad, std::filesystem::path url, std::optional<OrvekAudioSlice> slice);
    // The name of a pad imported from the file: its base name without the extension, cut to 60
    // characters (and 400 UTF-8 bytes), "Sample" when that is empty.
    static std::string samplePadName(const std::filesystem::path& url);
    // Imports the slice for the request that sampleSlice still holds; any other does nothing.
    void importSlice(const SliceRequest& request, OrvekAudioSlice slice);
    // Once the audio runs: trigger (writing a step while overdub is armed), stop at once, gate
    // press and release.
    void triggerSamplePad(std::int64_t pad);
    void stopSamplePad(std::int64_t pad);
    void gateSamplePad(std::int64_t pad, bool down);

    // --- Project open (project_open.cpp) ---

    // A project file as read in the background: its valid document and the native samples of
    // its pads that could be restored.
    struct OpenedProject {
        OrvekDocument document;
        SampleAssets samples;
    };
    // Opens document JSON or a "project" package in the background, standalone only, and not
    // while a take starts, captures or finishes. The outcome is the new document (its pads in a
    // new sample bank) or the text of audioError; a later open or import, or a take starting
    // meanwhile, drops the result.
    void openProject(std::filesystem::path url);
    // The background part: reads the file (at most 64 MiB), takes it as a package of kind
    // "project" or else as plain JSON, validates the document and restores its samples from
    // the package or the store. Throws file and JSON decoding errors as they are, and
    // FileError fileReadCorruptFile for a document that fails validation.
    static OpenedProject readProjectFile(const std::filesystem::path& url, const OrvekSampleAssetStore& store);

    // --- Live takes (live_takes.cpp) ---
    // Standalone captures of what the engine plays, their playback, the take library and take
    // files. Failures become the text of audioError and leave activeTake and hasUnsavedTake as
    // they were. Starting, playing and opening run under takeRequest: a stale task applies nothing.

    // The record button: ends a running capture, or starts one once the audio runs (not in hosted
    // mode, not while a take starts, finishes or plays, not while a take is unsaved). The pattern
    // starts with the capture when it was stopped.
    void toggleLiveTake();
    // A take starts, captures or finishes.
    bool takeUnderWay() const;
    // Ends a running capture; the poll completes it into the active, unsaved take.
    void finishCapture();
    // Plays the active take, or stops everything while one plays.
    void toggleTakePlayback();
    // Saves the active take into the take library under the trimmed name (its first 60 Unicode
    // scalars; a blank name keeps the take's name); a take saved before gets a new id.
    void saveTake(std::string name);
    // Drops the unsaved active take (not while a save runs).
    void discardTake();
    // Opens a take MIDI file or a ".orvektake" package (restoring its samples into the store) as
    // the active, saved take; refused while a take is unsaved or under way.
    void openTake(std::filesystem::path url);
    // Lists the take library into savedTakes; a failed listing keeps the previous one.
    platform::runtime::Task<void> refreshSavedTakes();
    // The name of a take captured at `date`: "Take MMM d HH-mm-ss" in local time.
    static std::string capturedTakeName(platform::Date date);
    // The background part of openTake: the take of a MIDI file, or of a take package whose
    // samples it restores into the store. Throws the readers' errors as they are.
    static OrvekLiveTake readTakeFile(const std::filesystem::path& url, const OrvekSampleAssetStore& store);

    // --- Stored properties, in declaration order ---

    const std::shared_ptr<OrvekEngineHandle> engine;
    const bool hosted;
    const AudioStart startAudio;
    bool startingPlayback = false;
    std::int64_t takeRequest = 0;
    std::int64_t playRequest = 0;
    std::optional<std::pair<WaveKey, std::vector<std::pair<float, float>>>> cachedWave;
    Published<OrvekDocument> document;
    Published<bool> playing{*this, false};
    Published<bool> recording{*this, false};
    Published<std::int64_t> playhead{*this, -1};
    Published<std::int64_t> level{*this, 0};
    Published<std::int64_t> hostTempo{*this, 0};
    Published<std::vector<GridEdit>> undo{*this, {}};
    Published<std::vector<GridEdit>> redo{*this, {}};
    Published<bool> startingTake{*this, false};
    Published<bool> capturingTake{*this, false};
    Published<bool> finishingTake{*this, false};
    Published<bool> playingTake{*this, false};
    Published<bool> savingTake{*this, false};
    Published<bool> hasUnsavedTake{*this, false};
    Published<std::optional<OrvekLiveTake>> activeTake{*this, std::nullopt};
    Published<std::vector<OrvekLiveTakeLibrary::Item>> savedTakes{*this, {}};
    Published<std::optional<std::string>> audioError{*this, std::nullopt};
    Published<std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>> sampleAssets{*this, {}};
    Published<std::optional<SliceRequest>> sampleSlice{*this, std::nullopt};
    Published<std::optional<std::int64_t>> importingSample{*this, std::nullopt};
    std::array<std::uint8_t, 16> sampleLoad; // a random UUID
    std::array<std::optional<OrvekFrozenSample>, 8> samplesRequested{};
    std::uint32_t sampleToken = 0;
    std::set<std::int64_t> samplePadHeld;
    std::array<std::int64_t, 8> samplePadTickets{};
    Published<std::uint32_t> playingSamplePads{*this, 0};
    std::unordered_map<std::uint32_t, OrvekFrozenSample> capturedPatches;
    const OrvekSampleAssetStore sampleStore;

private:
    static platform::runtime::Task<bool> awaitAudioStart(std::shared_ptr<OrvekControls> self);
    static platform::runtime::Task<void> runPlay(std::shared_ptr<OrvekControls> self, std::int64_t ticket);

    // Poll step 2: a capture the engine has finished becomes the active, unsaved take.
    void pollTakeCapture();
    // Starts refreshSavedTakes as a task of its own once the main loop turns: the constructor
    // cannot share the controller yet.
    void startSavedTakeRefresh();
    // The audio-start action has succeeded once; before that, in standalone mode, the engine
    // renders nothing and stop sends it no stop-all.
    bool audioStarted = false;
    // Expires with the controller, for work posted before it was shared.
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
    // Task bodies of the take operations.
    static platform::runtime::Task<void> beginCapture(std::shared_ptr<OrvekControls> self, std::int64_t generation);
    static platform::runtime::Task<void> playTake(std::shared_ptr<OrvekControls> self, OrvekLiveTake take,
                                                  std::int64_t generation);
    static platform::runtime::Task<void> storeTake(std::shared_ptr<OrvekControls> self, OrvekLiveTake take,
                                                   platform::UUID startingId);
    static platform::runtime::Task<void> loadTake(std::shared_ptr<OrvekControls> self, std::filesystem::path url,
                                                  std::int64_t generation);
    static platform::runtime::Task<void> listSavedTakes(std::weak_ptr<OrvekControls> controls);

    // Hosted poll: a workspace that differs from the document replaces it.
    void adoptEngineWorkspace();

    // Pattern and sound edits.
    static platform::runtime::Task<void> runLanePreview(std::shared_ptr<OrvekControls> self, std::uint32_t lane);
    // Stores a changed sound and sends its mix; an equal sound changes nothing.
    void applySound(OrvekSound sound);
    // Undo and redo: moves the newest entry of `from` to `to` after applying its one side.
    void moveHistoryEntry(Published<std::vector<GridEdit>>& from, Published<std::vector<GridEdit>>& to, bool undoing);
};
