// Synthesised drum voices: set-up, the per-sample step and voice allocation.
#include <algorithm>
#include <cmath>

#include "engine.h"

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr float silence = 0.00018f;

void advance(double& phase, double increment) {
    phase += increment;
    if (phase >= 1) phase -= 1;
}

float bandPass(OrvekDrumLayer& layer, float noise) {
    layer.highState += layer.highCoefficient * (noise - layer.highState);
    layer.lowState += layer.lowCoefficient * (noise - layer.lowState);
    return layer.highState - layer.lowState;
}

} // namespace

void OrvekDrumVoice::start(int32_t track_, const OrvekPadPatch& patch, uint32_t hitCount, uint32_t seed_,
                           float velocity, double rate, float tune, float decay, float punch) {
    *this = OrvekDrumVoice{};
    track = track_;
    seed = seed_;
    pan = patch.pan;
    amplitude = 1;
    chokeStep = static_cast<float>(1.0 / (0.004 * rate));
    choked = false;

    // Successive hits of a track cycle through -1, 0, +1.
    const int h = static_cast<int>(hitCount % 3) - 1;
    const float pitch = static_cast<float>((1 + 0.009 * h) * std::exp2(tune / 12.0));

    const double v = velocity;
    const float scales[3] = {
        static_cast<float>((punch + 0.5) * (1 + 0.055 * h) * std::pow(v, 1.5)),
        static_cast<float>((0.08 * v + 0.92) * v),
        static_cast<float>((0.22 * v + 0.78) * v * (1 - 0.045 * h)),
    };
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        startLayer(layers[i], patch.layers[i], scales[i], pitch, decay, rate);
        sum += layers[i].gain * layers[i].envelope;
    }
    level = sum;
}

void OrvekDrumVoice::startLayer(OrvekDrumLayer& layer, const OrvekPadLayer& patchLayer, float scale, float pitch,
                                float decayMultiplier, double rate) {
    layer = OrvekDrumLayer{};
    if (patchLayer.type < 1 || patchLayer.type > 5) return; // silent, ended
    layer.type = patchLayer.type;

    layer.gain = scale * patchLayer.level;
    layer.envelope = 1;
    layer.sweep = 1;
    layer.attackLevel = 0;
    layer.attackIncrement = static_cast<float>(1.0 / (patchLayer.attack * rate));
    layer.envelopeFactor = static_cast<float>(std::exp(-1.0 / (double(decayMultiplier) * patchLayer.decay * rate)));
    const double sweepTime = std::clamp(0.14 * patchLayer.decay, 0.007, 0.035);
    layer.sweepFactor = static_cast<float>(std::exp(-1.0 / (sweepTime * rate)));

    switch (layer.type) {
    case 1:
    case 2:
    case 3: {
        const double m = layer.type == 1 ? 1.0 : 1.0 + patchLayer.ratio;
        layer.carrierIncrement = std::min(0.44 / m, double(pitch) * patchLayer.frequency / rate);
        layer.modulatorIncrement = patchLayer.ratio * layer.carrierIncrement;
        layer.amount = layer.type == 1 ? static_cast<float>(patchLayer.amount / rate) : patchLayer.amount;
        break;
    }
    case 4:
    case 5: {
        const double high = std::min(double(pitch) * patchLayer.ratio, 0.45 * rate);
        const double low = std::min(double(pitch) * patchLayer.frequency, 0.42 * rate);
        layer.highCoefficient = static_cast<float>(1 - std::exp(-twoPi * high / rate));
        layer.lowCoefficient = static_cast<float>(1 - std::exp(-twoPi * low / rate));
        layer.amount = patchLayer.amount;
        // The spacing is stored as a float: trunc in double, so 0.011f at 48 kHz gives 527, not 528.
        layer.burstSpacing = layer.type == 5 ? static_cast<uint32_t>(rate * double(patchLayer.amount)) : 0;
        break;
    }
    }
}

float OrvekDrumVoice::tickLayer(OrvekDrumLayer& layer, float noise) {
    float out;
    switch (layer.type) {
    case 1:
        advance(layer.carrierPhase, layer.amount * layer.sweep + layer.carrierIncrement);
        out = static_cast<float>(std::sin(twoPi * layer.carrierPhase));
        break;
    case 2:
        advance(layer.carrierPhase, layer.carrierIncrement);
        advance(layer.modulatorPhase, layer.modulatorIncrement);
        out = static_cast<float>(std::sin(layer.amount * layer.sweep * std::sin(twoPi * layer.modulatorPhase) +
                                          twoPi * layer.carrierPhase));
        break;
    case 3:
        advance(layer.carrierPhase, layer.carrierIncrement);
        advance(layer.modulatorPhase, layer.modulatorIncrement);
        out = static_cast<float>((0.76 * std::sin(twoPi * layer.modulatorPhase) + 0.24) *
                                 std::sin(twoPi * layer.carrierPhase));
        break;
    case 4:
        out = bandPass(layer, noise);
        break;
    case 5: {
        // Three bursts B frames apart, each falling off quadratically.
        out = bandPass(layer, noise);
        const uint32_t b = layer.burstSpacing;
        if (layer.counter >= 3 * b) {
            out = 0;
        } else {
            const float fall = 1 - static_cast<float>(layer.counter % b) / static_cast<float>(b);
            out *= fall * fall;
        }
        break;
    }
    default:
        return 0;
    }

    out = out * layer.gain * layer.envelope * layer.attackLevel;
    layer.envelope *= layer.envelopeFactor;
    layer.sweep *= layer.sweepFactor;
    layer.attackLevel = std::min(layer.attackLevel + layer.attackIncrement, 1.0f);
    layer.counter += 1;
    if (layer.envelope * layer.gain < silence ||
        (layer.burstSpacing != 0 && layer.counter >= 3 * layer.burstSpacing)) {
        layer.type = 0;
        layer.envelope = 0;
    }
    return out;
}

float OrvekDrumVoice::tick() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const float n = static_cast<float>(seed >> 8) * 0x1p-23f - 1;

    const float a = tickLayer(layers[0], n);
    const float b = tickLayer(layers[1], -n);
    const float c = tickLayer(layers[2], n);

    if (choked) amplitude = std::max(amplitude - chokeStep, 0.0f);
    level = (layers[0].gain * layers[0].envelope + layers[1].gain * layers[1].envelope +
             layers[2].gain * layers[2].envelope) *
            amplitude;
    if (level < silence) track = -1;
    return (a + b + c) * amplitude;
}

void OrvekEngine::triggerTrack(uint32_t track, float velocity) {
    if (track == ORVEK_ACID_TRACK) {
        acidPreview(velocity);
        return;
    }
    if (track > ORVEK_ACID_TRACK) return;

    logTakeEvent(ORVEK_TAKE_DRUM_HIT, static_cast<uint8_t>(track), 0, 0, velocity);

    // The hats choke the open hat; the sub chokes itself.
    const int32_t choke = track == 3 || track == 4 ? 4 : track == 5 ? 5 : -1;
    if (choke != -1)
        for (OrvekDrumVoice& voice : drumVoices)
            if (voice.track == choke) voice.choked = true;

    // The first idle voice, else the quietest (the first of equals).
    OrvekDrumVoice* chosen = nullptr;
    for (OrvekDrumVoice& voice : drumVoices)
        if (voice.track == -1) {
            chosen = &voice;
            break;
        }
    if (chosen == nullptr) {
        chosen = &drumVoices[0];
        for (OrvekDrumVoice& voice : drumVoices)
            if (voice.level < chosen->level) chosen = &voice;
    }

    voiceCounter += 1;
    const uint32_t seed = voiceCounter == 0 ? 1u : voiceCounter * 0x9E3779B9u;
    const uint32_t hitCount = hitCounters[track]++;
    const OrvekPadPatch& patch = *orvek::padPatch(snapshot.state.kit, track);
    const float* voice = &snapshot.mix.voices[4 * track];
    chosen->start(static_cast<int32_t>(track), patch, hitCount, seed, velocity, sampleRate, voice[0], voice[2],
                  snapshot.mix.macros[0]);
}
