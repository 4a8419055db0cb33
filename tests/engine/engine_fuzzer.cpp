// libFuzzer target: an engine driven through its flat interface by arbitrary calls: setters,
// sample pads, takes, MIDI events, host beat positions, tempos and transports, buffer sizes and
// sample rates. Whatever the calls, every rendered sample is finite and within the limiter's bound.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "orvek.h"

namespace {

// Any bit pattern: NaN and infinities included.
double anyDouble(FuzzedDataProvider& data) { return std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>()); }
float anyFloat(FuzzedDataProvider& data) { return std::bit_cast<float>(data.ConsumeIntegral<std::uint32_t>()); }

// Half of the draws can be NaN, negative or huge; the others stay between 8 kHz and 384 kHz, so
// that ordinary rendering is exercised as well as odd rates.
double sampleRate(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? anyDouble(data) : data.ConsumeFloatingPointInRange(8000.0, 384000.0);
}

// Record has to be trivially copyable, because its fields are filled by copying raw bytes over
// them. Floats, counts and flags inside it can therefore hold any value.
template <class Record>
Record anyRecord(FuzzedDataProvider& data) {
    Record record{};
    std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(sizeof record);
    // The provider hands back fewer bytes than asked for when the input runs short. Padding with
    // zeros keeps the copy below from reading past the vector.
    bytes.resize(sizeof record);
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// Renders one buffer of up to 4096 frames and traps on a bad sample or an overrun. The caller owns
// the two vectors so that their storage is reused between calls.
void render(OrvekEngine* engine, FuzzedDataProvider& data, std::vector<float>& left, std::vector<float>& right) {
    const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(0, 4096);
    std::vector<OrvekMIDIEvent> events(data.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (OrvekMIDIEvent& event : events) {
        // Nothing sorts the events, so frames can arrive out of order. The upper bound is
        // inclusive: with 64 frames an event may sit at frame 64, one past the last sample, and
        // the other branch can go far beyond.
        event.frame = data.ConsumeBool() ? data.ConsumeIntegral<std::uint32_t>()
                                         : data.ConsumeIntegralInRange<std::uint32_t>(0, frames);
        event.status = data.ConsumeIntegral<std::uint8_t>();
        event.note = data.ConsumeIntegral<std::uint8_t>();
        event.velocity = data.ConsumeIntegral<std::uint8_t>();
    }
    const double beat = data.ConsumeBool() ? anyDouble(data) : data.ConsumeFloatingPointInRange(-1e6, 1e6);
    const double tempo = data.ConsumeBool() ? anyDouble(data) : data.ConsumeFloatingPointInRange(0.0, 1000.0);
    const auto transport = data.ConsumeIntegralInRange<std::int32_t>(-1, 3);
    // The fill value lies outside the accepted range of -1 to 1, so a sample the engine leaves
    // unwritten fails the check too. The extra element is a guard at index frames, and it keeps
    // the vectors non-empty when frames is 0.
    left.assign(frames + 1, 7.0f);
    right.assign(frames + 1, 7.0f);
    orvek_render(engine, left.data(), right.data(), frames, events.data(), static_cast<std::uint32_t>(events.size()),
                 beat, tempo, transport);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The comparison is written as a negated "within bounds" test because any comparison with
        // NaN is false. Testing for fabs > 1 instead would let NaN through.
        if (!(std::fabs(left[i]) <= 1.0f && std::fabs(right[i]) <= 1.0f)) __builtin_trap();
    }
    if (left[frames] != 7.0f || right[frames] != 7.0f) __builtin_trap(); // wrote past the buffer
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    OrvekEngine* const engine = orvek_create();
    orvek_prepare(engine, sampleRate(data));
    std::vector<float> left, right;
    // Pads refer to these assets by pointer, so the list keeps each one alive until the engine is
    // gone, even after a later bank has replaced it.
    std::vector<OrvekSampleAsset*> assets;
    // Choosing a case takes at least one byte, so the loop ends for every input.
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 21)) {
        case 0: orvek_set_tempo(engine, data.ConsumeIntegral<std::uint32_t>()); break;
        case 1: orvek_set_kit(engine, data.ConsumeIntegral<std::uint32_t>()); break;
        case 2: {
            // Starting from the engine's current mix lets the second branch disturb a few fields
            // and leave the rest as they were, while the first replaces the whole record.
            OrvekMix mix = orvek_workspace(engine).mix;
            if (data.ConsumeBool()) {
                mix = anyRecord<OrvekMix>(data);
            } else {
                // There are four values for each of 17 tracks, so the last index is 4 * 16 + 3 =
                // 67.
                mix.voices[data.ConsumeIntegralInRange(0, 67)] = anyFloat(data);
                mix.macros[data.ConsumeIntegralInRange(0, 3)] = anyFloat(data);
                mix.effects[data.ConsumeIntegralInRange(0, 2)] = anyFloat(data);
                mix.swing = data.ConsumeIntegral<std::uint32_t>();
                mix.humanize = data.ConsumeIntegral<std::uint32_t>();
            }
            orvek_set_mix(engine, &mix);
            break;
        }
        case 3: orvek_set_track(engine, data.ConsumeIntegral<std::uint32_t>(), data.ConsumeIntegral<std::uint32_t>()); break;
        case 4:
            orvek_set_page_track(engine, data.ConsumeIntegral<std::uint32_t>(), data.ConsumeIntegral<std::uint32_t>(),
                                 data.ConsumeIntegral<std::uint32_t>());
            break;
        case 5: {
            const auto state = anyRecord<OrvekState>(data);
            orvek_set_pattern(engine, state.rows, state.tempo);
            break;
        }
        case 6: orvek_set_host_sync(engine, data.ConsumeIntegral<std::int32_t>()); break;
        case 7: orvek_set_playing(engine, data.ConsumeIntegral<std::int32_t>()); break;
        case 8: orvek_preview(engine, data.ConsumeIntegral<std::uint32_t>()); break;
        case 9: orvek_select_slot(engine, data.ConsumeIntegral<std::uint32_t>()); break;
        case 10: {
            const auto pattern = anyRecord<OrvekPattern>(data);
            orvek_apply_pattern(engine, data.ConsumeIntegral<std::uint32_t>(), &pattern, data.ConsumeIntegral<std::uint32_t>(),
                                data.ConsumeIntegral<std::int32_t>(), data.ConsumeIntegral<std::int32_t>());
            break;
        }
        case 11: {
            const auto pattern = anyRecord<OrvekPattern>(data);
            orvek_set_slot(engine, data.ConsumeIntegral<std::uint32_t>(), &pattern, data.ConsumeIntegral<std::uint32_t>());
            break;
        }
        case 12: {
            const auto workspace = anyRecord<OrvekWorkspace>(data);
            orvek_restore_workspace(engine, &workspace);
            break;
        }
        case 13: {
            const auto state = anyRecord<OrvekState>(data);
            orvek_restore(engine, &state);
            break;
        }
        case 14: {
            const auto frames = data.ConsumeIntegralInRange<std::uint32_t>(1, 2048);
            std::vector<float> samples(frames);
            for (float& sample : samples) sample = data.ConsumeBool() ? anyFloat(data) : data.ConsumeFloatingPointInRange(-4.0f, 4.0f);
            OrvekSampleAsset* asset = orvek_sample_asset_create(samples.data(), data.ConsumeBool() ? samples.data() : nullptr,
                                                                frames, sampleRate(data));
            // Only assets that were really created enter the list, so an empty pad and a failed
            // creation stay separate cases.
            if (asset != nullptr) assets.push_back(asset);
            break;
        }
        case 15: {
            OrvekSamplePad pads[ORVEK_PADS] = {};
            for (OrvekSamplePad& pad : pads) {
                // The empty check has to come first: with no assets, size() - 1 would wrap around
                // to a huge index.
                pad.asset = assets.empty() || data.ConsumeBool() ? nullptr
                                                                  : assets[data.ConsumeIntegralInRange<std::size_t>(0, assets.size() - 1)];
                pad.token = data.ConsumeIntegral<std::uint32_t>();
                pad.start = data.ConsumeIntegral<std::uint32_t>();
                pad.end = data.ConsumeIntegral<std::uint32_t>();
                pad.tune = anyFloat(data);
                pad.gain = anyFloat(data);
                pad.pan = anyFloat(data);
                pad.reverse = data.ConsumeIntegral<std::uint8_t>();
                pad.gated = data.ConsumeIntegral<std::uint8_t>();
            }
            orvek_sample_bank(engine, pads);
            break;
        }
        case 16: {
            const auto rows = anyRecord<OrvekPattern>(data); // its first 32 words
            orvek_sample_pattern(engine, data.ConsumeIntegral<std::uint32_t>(), rows.rows);
            break;
        }
        case 17: orvek_sample_pad(engine, data.ConsumeIntegral<std::uint32_t>(), data.ConsumeIntegral<std::uint32_t>()); break;
        case 18: orvek_sample_stop(engine); break;
        case 19:
            switch (data.ConsumeIntegralInRange(0, 3)) {
            case 0: orvek_take_begin(engine); break;
            case 1: orvek_take_end(engine); break;
            case 2: {
                const OrvekTakeInfo info = orvek_take_info(engine);
                // Playback reads the take through the pointers and counts the engine itself
                // reports, so the arrays and info have to come from the same take. A take with
                // neither notes nor settings is not played.
                if (info.noteCount > 0 || info.settingsCount > 0) {
                    orvek_take_play(engine, orvek_take_notes(engine), orvek_take_settings(engine), info);
                }
                break;
            }
            case 3: orvek_take_stop_playback(engine); break;
            }
            break;
        // Preparing again in the middle of a run changes the rate while patterns, pads and takes
        // from earlier calls are in place.
        case 20: orvek_prepare(engine, sampleRate(data)); break;
        default: render(engine, data, left, right); break;
        }
    }
    // The input is used up here, so each range yields its lower end and this call asks for zero
    // frames. It checks that an empty render leaves the guard at index 0 alone.
    render(engine, data, left, right);
    // The engine goes before the assets, so no pad can still refer to one when it is destroyed.
    orvek_destroy(engine);
    for (OrvekSampleAsset* asset : assets) orvek_sample_asset_destroy(asset);
    return 0;
}
