// The engine object behind the flat interface. Internal to engine/.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "acid_voice.h"
#include "drum_voice.h"
#include "master_bus.h"
#include "orvek.h"
#include "sample_bank.h"
#include "sample_player.h"
#include "take_buffer.h"

// What the render thread sees of the workspace: exactly 200 32-bit words.
struct OrvekRenderSnapshot {
    OrvekState state;
    OrvekPattern pattern;
    OrvekMix mix;
    uint32_t sampleRows[32];
};
static_assert(sizeof(OrvekRenderSnapshot) == 200 * sizeof(uint32_t));

// Clamps every mix value into range, in place.
void orvekSanitizeMix(OrvekMix& mix);

// The default mix of a new engine.
OrvekMix orvekDefaultMix();

struct OrvekEngine {
    static constexpr uint32_t snapshotWords = 200;
    static constexpr uint32_t drumVoiceCount = 48;
    static constexpr uint32_t maxLiveBanks = 32;
    static constexpr uint64_t maxLiveBytes = 201326592; // 192 MiB

    // --- Guarded by the mutex (calling threads). ---
    std::mutex mutex;
    OrvekWorkspace workspace{};
    uint32_t sampleRows[4][32]{}; // pad p of page q at [slot][q * 8 + p]
    uint64_t liveBytes = 0;
    uint32_t liveBankCount = 0;

    // --- Published to the render thread (seqlock). ---
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> published[snapshotWords]{};

    // --- Mailboxes: written by calling threads, taken by the render thread. ---
    std::atomic<uint32_t> padRequests[8]{};
    std::atomic<uint32_t> previewMask{0};
    std::atomic<uint32_t> stopAll{0};
    std::atomic<uint32_t> runFlag{0};
    std::atomic<OrvekSampleBank*> pendingBank{nullptr};
    std::atomic<int32_t> recordState{ORVEK_RECORD_IDLE};
    std::atomic<int32_t> playbackState{ORVEK_PLAYBACK_IDLE};

    // --- Written by the render thread, polled by others (relaxed). ---
    std::atomic<int32_t> playhead{-1};
    std::atomic<float> outputPeak{0};
    std::atomic<int32_t> runningTempo{0};
    std::atomic<uint32_t> soundingPads{0};
    std::atomic<OrvekSampleBank*> freeList{nullptr};

    // --- Render-private. ---
    uint32_t lastSequence = 0;
    OrvekRenderSnapshot snapshot{};
    float gains[17]{};
    float toneCoefficient = 0;
    float filterCoefficient = 0;
    float peakDecay = 0;
    // peakDecayPowers[i] = peakDecay^(peakRun - i), for the meter.
    static constexpr uint32_t peakRun = 64;
    float peakDecayPowers[peakRun + 1]{};
    float peak = 0;
    double sampleRate = 48000;

    // Clocks.
    double frameCounter = 0;
    double nextStepTime = 0;
    int64_t stepCounter = 0;
    bool internalRan = false;
    bool hostRan = false;
    double predictedBeat = 0;

    // Voices.
    OrvekDrumVoice drumVoices[drumVoiceCount];
    // What the layers of the sounding voices give over one chunk, rendered side by side, and each
    // one's state before it: the noise layers, then the oscillator layers of each type, each group
    // padded to whole lanes.
    static constexpr uint32_t layerRows = 3 * drumVoiceCount + orvek::NoiseLanes::lanes + 3 * orvek::OscillatorLanes::lanes;
    float layerOut[layerRows][OrvekDrumVoice::blockFrames];
    orvek::LayerStart layerStart[layerRows];
    // The drum mix rendered ahead of the rest within a render call (at most one chunk).
    float drumLeft[OrvekDrumVoice::blockFrames];
    float drumRight[OrvekDrumVoice::blockFrames];
    // Renders with the exact per-sample expressions (every oscillator layer in its own voice, bit for
    // bit the per-sample voice) rather than the faster approximations: the reference for tests.
    bool exactReference = false;
    uint32_t hitCounters[16]{};
    uint32_t voiceCounter = 0;
    OrvekAcidVoice acid;
    int32_t heldNote = -1;
    OrvekMasterBus master;

    // Sample banks and pads.
    OrvekSampleBank* currentBank = nullptr;
    OrvekSampleBank* retireList = nullptr;
    bool gateHeld[8]{};
    uint64_t autoRelease[8]{};
    uint64_t padClock = 0;
    orvek::SamplePlayer livePlayer;
    orvek::SamplePlayer takePlayer;

    // Takes. The playback pads are written by calling threads only while playback is idle.
    OrvekTakeBuffer* takeBuffer = nullptr;
    OrvekTakeBuffer* playbackBuffer = nullptr;
    std::vector<OrvekBankPad> playbackPads;
    bool recording = false;
    uint32_t recordedFrames = 0;
    bool playbackActive = false;
    uint32_t playbackNoteIndex = 0;
    uint32_t playbackSettingsIndex = 0;
    uint64_t playbackFrame = 0;
    uint64_t playbackLength = 0;
    double takeRateRatio = 1;

    // Creation and destruction.
    void init();
    void freeAll();

    // Workspace (calling threads, under the mutex).
    void publishSnapshot();
    void rederiveCurrentRows();

    // Render cycle.
    void render(float* left, float* right, uint32_t frames, const OrvekMIDIEvent* events, uint32_t eventCount,
                double beatPosition, double hostTempo, int32_t transport);
    void readSnapshot();
    void updateGains();
    void resetVoices();

    // Sequencer and MIDI.
    void fireStep(int64_t step, double framesPerStep);
    void handleMIDIEvent(const OrvekMIDIEvent& event);
    // False when handleMIDIEvent certainly leaves the drum voices alone.
    static bool mayTriggerDrum(const OrvekMIDIEvent& event);

    // Voices.
    void triggerTrack(uint32_t track, float velocity);
    void acidNoteOn(int32_t note, bool slide, uint32_t gate, float velocity);
    void acidRelease();
    void acidPreview(float velocity); // track 16 through triggerTrack
    void masterBus(float& left, float& right, float acidLeft, float acidRight);
    // Frame by frame over a block, for the render loop: the acid voice, and the master bus in place
    // over left and right with the acid signal gained and panned by acidPan.
    void masterBusBlock(float* left, float* right, float acidPan, uint32_t frames);
    // The master bus over frames of silence (no drums, pads or acid), any number of them.
    void masterBusSilence(float* left, float* right, float acidPan, uint32_t frames);

    // Sample banks and pads (render thread).
    void swapSampleBank();
    bool triggerPad(uint32_t pad, uint32_t autoReleaseFrames, float velocity);
    void releasePad(uint32_t pad);
    void stopPad(uint32_t pad);
    void releaseAllPads();
    void serveAutoReleases();
    void servePadRequests(bool takePlaying, bool stopAllFired);
    // Sample banks (calling threads, under the mutex).
    void freeBank(OrvekSampleBank* bank);
    void drainFreeList();

    // Takes.
    bool ensureTakeBuffer();
    void controlTakePlayback();
    void controlTakeCapture(double tempo);
    void playTakeFrame();
    void endTakePlayback();
    void logTakeEvent(uint8_t kind, uint8_t note, uint8_t slide, uint32_t gate, float velocity);
    void finishRecording(int32_t state);
    void countRecordedFrame();
    void settleTakePlayback();
};
