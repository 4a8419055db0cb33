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
#include <unordered_map>
#include <utility>
#include <vector>

#include "controller/engine_handle.h"
#include "model/document.h"
#include "model/frozen_sample.h"
#include "model/grid.h"
#include "model/sample_asset_ref.h"
#include "platform/runtime/observable.h"
#include "platform/runtime/task.h"
#include "storage/native_sample.h"
#include "storage/sample_asset_store.h"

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
    // activeTake (optional OrvekLiveTake) joins here with the live take model.
    // savedTakes (OrvekLiveTakeLibrary::Item list) joins here with the take library.
    Published<std::optional<std::string>> audioError{*this, std::nullopt};
    Published<std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>> sampleAssets{*this, {}};
    // sampleSlice (optional SliceRequest) joins here with slice inspection.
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

    // Poll step 2: completing a finished capture comes with live takes; does nothing yet.
    void pollTakeCapture() {}
    // Stop step 2: ending a running capture comes with live takes; does nothing yet.
    void finishCapture() {}
    // The saved-take listing that standalone construction starts comes with live takes.
    void startSavedTakeRefresh() {}

    // Hosted poll: a workspace that differs from the document replaces it.
    void adoptEngineWorkspace();
};
