/* Orvek audio engine: the flat, C-compatible interface.
 *
 * Every function that works on an engine takes the engine pointer first.
 * No function throws; out-of-range arguments are clamped or ignored.
 * Step levels are two bits per step: 0 off, 1 on, 2 accent, 3 ghost.
 * Tracks 0 to 15 are drums, track 16 is the acid bass; pads are 0 to 7. */
#ifndef ORVEK_H
#define ORVEK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ORVEK_TRACKS = 17,
    ORVEK_DRUM_TRACKS = 16,
    ORVEK_ACID_TRACK = 16,
    ORVEK_PAGES = 4,
    ORVEK_SLOTS = 4,
    ORVEK_PADS = 8,
    ORVEK_KITS = 3
};

/* One pattern slot: track t of page p at rows[p * 17 + t]. */
typedef struct OrvekPattern {
    uint32_t rows[68];
    uint32_t length; /* 16, 32 or 64 */
} OrvekPattern;

/* The sound. voices[4t + k]: k 0 tune (semitones), 1 pan, 2 decay multiplier, 3 level (dB). */
typedef struct OrvekMix {
    float voices[68];
    float macros[4];  /* Punch, Tone, Glue, Width */
    float effects[3]; /* Filter, Drive, Comp */
    uint32_t muted;
    uint32_t solo;
    uint32_t swing;    /* 50 to 75 */
    uint32_t humanize; /* 0 to 100 */
} OrvekMix;

/* The current page state: page 0 of the selected slot. */
typedef struct OrvekState {
    uint32_t rows[17];
    uint32_t kit;
    uint32_t tempo;
    uint32_t followsHost;
} OrvekState;

typedef struct OrvekWorkspace {
    OrvekState current;
    OrvekPattern patterns[4];
    OrvekMix mix;
    uint32_t slot;
} OrvekWorkspace;

typedef struct OrvekSampleAsset OrvekSampleAsset;

typedef struct OrvekSamplePad {
    OrvekSampleAsset* asset; /* null for an empty pad */
    uint32_t token;          /* nonzero */
    uint32_t start;          /* first frame */
    uint32_t end;            /* exclusive; 0 plays to the end */
    float tune;              /* semitones */
    float gain;              /* dB */
    float pan;
    uint8_t reverse;
    uint8_t gated;
} OrvekSamplePad;

/* Kinds of recorded take events. */
enum {
    ORVEK_TAKE_DRUM_HIT = 0,
    ORVEK_TAKE_ACID_NOTE = 1,
    ORVEK_TAKE_ACID_RELEASE = 2,
    ORVEK_TAKE_PAD_START = 3,
    ORVEK_TAKE_PAD_END = 4
};

typedef struct OrvekTakeNote {
    uint32_t frame;
    uint32_t gate;
    float velocity;
    uint8_t kind;
    uint8_t note;
    uint8_t slide;
    uint8_t reserved;
} OrvekTakeNote;

typedef struct OrvekTakeSettings {
    OrvekMix mix;
    double tempo;
    uint32_t frame;
    uint32_t kit;
} OrvekTakeSettings;

typedef struct OrvekTakeInfo {
    double sampleRate;
    uint32_t frames;
    uint32_t noteCount;
    uint32_t settingsCount;
} OrvekTakeInfo;

/* Record states and playback states. */
enum {
    ORVEK_RECORD_IDLE = 0,
    ORVEK_RECORD_ARMED = 1,
    ORVEK_RECORD_RECORDING = 2,
    ORVEK_RECORD_STOP_REQUESTED = 3,
    ORVEK_RECORD_FINISHED = 4,
    ORVEK_RECORD_FULL = 5
};
enum {
    ORVEK_PLAYBACK_IDLE = 0,
    ORVEK_PLAYBACK_REQUESTED = 1,
    ORVEK_PLAYBACK_PLAYING = 2,
    ORVEK_PLAYBACK_STOP_REQUESTED = 3
};

/* Pad mailbox request bits for orvek_sample_pad. */
enum {
    ORVEK_PAD_TRIGGER = 1,
    ORVEK_PAD_RELEASE = 2, /* with ORVEK_PAD_TRIGGER: automatic release */
    ORVEK_PAD_STOP = 4
};

typedef struct OrvekMIDIEvent {
    uint32_t frame; /* offset in the buffer */
    uint8_t status;
    uint8_t note;
    uint8_t velocity;
} OrvekMIDIEvent;

typedef struct OrvekLibraryPattern {
    const char* name;
    const char* description;
    uint32_t genre;
    uint32_t advanced; /* 0 for a starter pattern */
    uint32_t kit;
    uint32_t tempo;
    uint32_t swing;
    OrvekPattern pattern;
} OrvekLibraryPattern;

typedef struct OrvekFactoryGroove {
    const char* name;
    OrvekState state;
} OrvekFactoryGroove;

/* One synthesis layer of a kit patch. type: 0 none, 1 sine with pitch sweep,
 * 2 two-operator FM, 3 ring-modulated pair, 4 band-passed noise, 5 clap bursts. */
typedef struct OrvekPadLayer {
    int32_t type;
    float frequency;
    float ratio;
    float amount;
    float decay;
    float level;
    float attack;
} OrvekPadLayer;

typedef struct OrvekPadPatch {
    const char* name;
    float pan;
    OrvekPadLayer layers[3];
} OrvekPadPatch;

typedef struct OrvekEngine OrvekEngine;

/* Lifecycle and workspace. */
OrvekEngine* orvek_create(void);
void orvek_destroy(OrvekEngine* engine);
void orvek_prepare(OrvekEngine* engine, double sampleRate);
OrvekWorkspace orvek_workspace(OrvekEngine* engine);
OrvekState orvek_state(OrvekEngine* engine);
void orvek_restore_workspace(OrvekEngine* engine, const OrvekWorkspace* workspace);
void orvek_restore(OrvekEngine* engine, const OrvekState* state);
void orvek_select_slot(OrvekEngine* engine, uint32_t slot);
void orvek_apply_pattern(OrvekEngine* engine, uint32_t slot, const OrvekPattern* pattern, uint32_t tempo,
                         int32_t kit, int32_t swing);
void orvek_set_slot(OrvekEngine* engine, uint32_t slot, const OrvekPattern* pattern, uint32_t tempo);
void orvek_set_page_track(OrvekEngine* engine, uint32_t page, uint32_t track, uint32_t row);
void orvek_set_track(OrvekEngine* engine, uint32_t track, uint32_t row);
void orvek_set_pattern(OrvekEngine* engine, const uint32_t rows[17], uint32_t tempo);
void orvek_set_kit(OrvekEngine* engine, uint32_t kit);
void orvek_set_mix(OrvekEngine* engine, const OrvekMix* mix);
void orvek_set_tempo(OrvekEngine* engine, uint32_t bpm);
void orvek_set_host_sync(OrvekEngine* engine, int32_t on);
void orvek_set_playing(OrvekEngine* engine, int32_t on);
void orvek_preview(OrvekEngine* engine, uint32_t track);
int32_t orvek_playhead(OrvekEngine* engine);
float orvek_output_peak(OrvekEngine* engine);
int32_t orvek_running_tempo(OrvekEngine* engine);

/* Rendering. transport: 0 unknown, 1 stopped, 2 moving. */
void orvek_render(OrvekEngine* engine, float* left, float* right, uint32_t frames, const OrvekMIDIEvent* events,
                  uint32_t eventCount, double beatPosition, double hostTempo, int32_t transport);

/* Kits and voices. */
int32_t orvek_pad_note(uint32_t track);
void orvek_waveform(OrvekEngine* engine, uint32_t track, float* mins, float* maxs, uint32_t points);
const char* orvek_pad_name(int32_t kit, uint32_t track);
int32_t orvek_pad_layers(int32_t kit, uint32_t track);

/* Sample assets, banks and pads. */
OrvekSampleAsset* orvek_sample_asset_create(const float* left, const float* right, uint32_t frames,
                                            double sampleRate);
void orvek_sample_asset_destroy(OrvekSampleAsset* asset);
bool orvek_sample_bank(OrvekEngine* engine, const OrvekSamplePad pads[8]);
void orvek_sample_pattern(OrvekEngine* engine, uint32_t slot, const uint32_t rows[32]);
void orvek_sample_pad(OrvekEngine* engine, uint32_t pad, uint32_t flags);
void orvek_sample_stop(OrvekEngine* engine);
uint32_t orvek_sample_playing_pads(OrvekEngine* engine);

/* Live takes. */
bool orvek_take_begin(OrvekEngine* engine);
int32_t orvek_take_state(OrvekEngine* engine);
int32_t orvek_take_end(OrvekEngine* engine);
OrvekTakeInfo orvek_take_info(OrvekEngine* engine);
const OrvekTakeNote* orvek_take_notes(OrvekEngine* engine);
const OrvekTakeSettings* orvek_take_settings(OrvekEngine* engine);
bool orvek_take_play(OrvekEngine* engine, const OrvekTakeNote* notes, const OrvekTakeSettings* settings,
                     OrvekTakeInfo info);
bool orvek_take_play_samples(OrvekEngine* engine, const OrvekTakeNote* notes, const OrvekTakeSettings* settings,
                             const OrvekSamplePad* pads, uint32_t padCount, OrvekTakeInfo info);
bool orvek_take_is_playing(OrvekEngine* engine);
int32_t orvek_take_stop_playback(OrvekEngine* engine);

/* Factory content. */
int32_t orvek_library_pattern_count(void);
const OrvekLibraryPattern* orvek_library_pattern(int32_t index);
int32_t orvek_factory_groove_count(uint32_t kit);
const OrvekFactoryGroove* orvek_factory_groove(uint32_t kit, uint32_t index);

#ifdef __cplusplus
}
#endif

#endif
