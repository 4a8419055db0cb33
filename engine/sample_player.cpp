// Sample pad playback: linear interpolation, edge fades, release ramps and tail slots.
#include "sample_player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "vector_code.h"

namespace orvek {

namespace {

// Prepares sample pads from audio and settings, copies them into voices, and adds each live voice
// to the caller's output until it ends. busyMask_ and tailMask_ decide which slots are live; a
// slot whose bit is clear may hold stale data, which mixing skips. When the voices are full,
// trigger moves the one it replaces into a tail slot to fade out. Call prepare before trigger,
// since a voice's step and fade windows are fixed from the output rate at that moment. Voices keep
// raw pointers, so the audio must outlive them.
constexpr double minRate = 8000;
constexpr double maxRate = 384000;

bool rateInRange(double rate) { return std::isfinite(rate) && rate >= minRate && rate <= maxRate; }

// Shared by validation and preparation: pointer, frame count and rate.
bool audioShapeValid(const SamplePCM& pcm) {
    return pcm.left != nullptr && pcm.frames > 0 && rateInRange(pcm.sampleRate) &&
           static_cast<double>(pcm.frames) <= 30.0 * pcm.sampleRate;
}

bool samplesValid(const float* data, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = data[i];
        if (!std::isfinite(x) || std::fabs(x) > 8.0f) {
            return false;
        }
    }
    return true;
}

} // namespace

// Tests the samples themselves. prepareSamplePad repeats only the shape check, so a non-finite or
// oversized sample is caught here and not there.
bool validateSamplePCM(const SamplePCM& pcm) {
    if (!audioShapeValid(pcm)) {
        return false;
    }
    return samplesValid(pcm.left, pcm.frames) && (pcm.right == nullptr || samplesValid(pcm.right, pcm.frames));
}

// Any rejected input returns the default pad, whose valid flag is false and which trigger ignores.
// Only pointers are copied, not the audio.
PreparedSamplePad prepareSamplePad(const SamplePCM& pcm, const SamplePadSettings& settings) {
    PreparedSamplePad out;
    if (!audioShapeValid(pcm)) {
        return out;
    }
    if (!std::isfinite(settings.tune) || std::fabs(settings.tune) > 24.0f) {
        return out;
    }
    if (!std::isfinite(settings.gain) || settings.gain < -60.0f || settings.gain > 12.0f) {
        return out;
    }
    if (!std::isfinite(settings.pan) || std::fabs(settings.pan) > 1.0f) {
        return out;
    }
    const uint32_t end = settings.end == 0 ? pcm.frames : settings.end;
    // Past this check the range holds at least one frame, so end - 1 in mixPlaces cannot wrap and
    // lies inside the audio.
    if (settings.start >= end || end > pcm.frames) {
        return out;
    }

    const double g = std::pow(10.0, static_cast<double>(settings.gain) / 20.0);
    const double pan = settings.pan;
    double gl;
    double gr;
    if (pcm.right != nullptr) {
        // Stereo pan only turns down the opposite side: at 0.5 left is about 0.707 g while right
        // stays at g.
        gl = g * std::sqrt(1.0 - std::max(pan, 0.0));
        gr = g * std::sqrt(1.0 + std::min(pan, 0.0));
    } else {
        // Mono pan keeps the total power constant: the centre gives about 0.707 g per side, and
        // pan 1 gives 0 and g.
        gl = g * std::sqrt((1.0 - pan) / 2.0);
        gr = g * std::sqrt((1.0 + pan) / 2.0);
    }

    out.left = pcm.left;
    out.right = pcm.right;
    out.frames = pcm.frames;
    out.sampleRate = pcm.sampleRate;
    out.start = settings.start;
    out.end = end;
    // Source frames per second, still independent of the output rate: 44100 Hz tuned up 12
    // semitones gives 88200, which trigger turns into a step of 1.8375 at 48000.
    out.rate = std::exp2(static_cast<double>(settings.tune) / 12.0) * pcm.sampleRate;
    out.gainLeft = static_cast<float>(gl);
    out.gainRight = static_cast<float>(gr);
    out.reverse = settings.reverse;
    out.gated = settings.gated;
    out.valid = true;
    return out;
}

void SamplePlayer::Voice::release(uint32_t frames) {
    if (releaseCountdown == 0) {
        releaseCountdown = frames;
    }
}

bool SamplePlayer::Voice::mix(float& outLeft, float& outRight, uint32_t releaseFrames) {
    return mixBlock(&outLeft, &outRight, 1, releaseFrames);
}

namespace {

constexpr uint32_t mixRun = 64;

// Where frames done to done + n - 1 of a block read the sample and how loud they are: the
// operations of the frame-by-frame expression in the same order, in a loop that vectorises where
// Index is int32_t (the vector builds convert only signed integers; used when every frame number
// and index fits).
template <typename Index>
ORVEK_ALWAYS_INLINE void mixPlaces(const SamplePlayer::Voice& v, uint32_t done, uint32_t n, uint32_t releaseFrames,
                                   uint32_t* __restrict index, uint32_t* __restrict next, float* __restrict fraction,
                                   float* __restrict amplitude) {
    const double first = v.start;
    const double last = static_cast<double>(v.end - 1);
    const Index lastIndex = static_cast<Index>(v.end - 1);
    // position does not advance until mixBlock has finished its runs, so done is added here.
    const Index position = static_cast<Index>(v.position + done);
    const double length = static_cast<double>(static_cast<Index>(v.length));
    const Index countdown = static_cast<Index>(v.releaseCountdown - done);
    const double release = static_cast<double>(static_cast<Index>(releaseFrames));
    const bool releasing = v.releaseCountdown != 0;
    const bool reverse = v.reverse;
    const double step = v.step;
    const double inverseFadeIn = v.inverseFadeInWindow;
    const double inverseEnd = v.inverseEndWindow;
    for (Index k = 0; k < static_cast<Index>(n); ++k) {
        const Index at = position + k;
        // Multiplying rather than accumulating keeps rounding error from building up and makes
        // each frame independent of the one before.
        const double p = static_cast<double>(at) * step;
        double pos = reverse ? last - p : first + p;
        // Holds reads inside the range at its edge: three source frames at step 0.5 last 6 output
        // frames, and the sixth lands on 2.5 and is held at 2.
        pos = pos < first ? first : last < pos ? last : pos; // std::clamp
        const Index i = static_cast<Index>(pos);
        index[k] = static_cast<uint32_t>(i);
        next[k] = static_cast<uint32_t>(i + 1 < lastIndex ? i + 1 : lastIndex);
        fraction[k] = static_cast<float>(pos - static_cast<double>(i));

        // Measured from the middle of the frame, so neither end is fully silent: with a 24-frame
        // window the first frame is at 0.5 / 24, about 0.02.
        const double fadeIn = (static_cast<double>(at) + 0.5) * inverseFadeIn;
        const double fadeOut = (length - static_cast<double>(at) - 0.5) * inverseEnd;
        double fade = 1.0; // std::min({1.0, fadeIn, fadeOut})
        fade = fadeIn < fade ? fadeIn : fade;
        fade = fadeOut < fade ? fadeOut : fade;
        // A 144-frame release runs from 144/144 down to 1/144, and then the voice ends. It
        // multiplies the edge fade, so a release near the end stays smooth.
        const double rel = releasing ? static_cast<double>(countdown - k) / release : 1.0;
        amplitude[k] = static_cast<float>(rel * fade);
    }
}

using PlacesKernel = void (*)(const SamplePlayer::Voice&, uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*, float*,
                              float*);

void mixPlacesBaseline(const SamplePlayer::Voice& v, uint32_t done, uint32_t n, uint32_t releaseFrames,
                       uint32_t* index, uint32_t* next, float* fraction, float* amplitude) {
    mixPlaces<int32_t>(v, done, n, releaseFrames, index, next, fraction, amplitude);
}

// AVX2 without FMA: no multiply and add is fused, so every value is the baseline's.
ORVEK_TARGET_AVX2 void mixPlacesAvx2(const SamplePlayer::Voice& v, uint32_t done, uint32_t n, uint32_t releaseFrames,
                                     uint32_t* index, uint32_t* next, float* fraction, float* amplitude) {
    mixPlaces<int32_t>(v, done, n, releaseFrames, index, next, fraction, amplitude);
}

const PlacesKernel placesKernel = avx2OrBaseline<PlacesKernel>(mixPlacesAvx2, mixPlacesBaseline);

void mixPlacesWide(const SamplePlayer::Voice& v, uint32_t done, uint32_t n, uint32_t releaseFrames, uint32_t* index,
                   uint32_t* next, float* fraction, float* amplitude) {
    mixPlaces<uint32_t>(v, done, n, releaseFrames, index, next, fraction, amplitude);
}

// Lengths and ends must be strictly below this for the signed kernels, so that i + 1 and position
// + k fit in an int32_t.
constexpr uint32_t signedLimit = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

} // namespace

bool SamplePlayer::Voice::mixBlock(float* __restrict outLeft, float* __restrict outRight, uint32_t frames,
                                   uint32_t releaseFrames) {
    // A sounding voice has position < length; a releasing one sounds for releaseCountdown more frames.
    uint32_t n = std::min(frames, length - position);
    if (releaseCountdown != 0) n = std::min(n, releaseCountdown);
    const bool narrow = length < signedLimit && end < signedLimit && releaseFrames < signedLimit;
    const PlacesKernel places = narrow ? placesKernel : mixPlacesWide;
    // The places of a run of frames first, in a loop that vectorises, then the reads.
    uint32_t index[mixRun], next[mixRun];
    float fraction[mixRun], amplitude[mixRun];
    const float* const l = left;
    const float* const r = right;
    for (uint32_t done = 0; done < n; done += mixRun) {
        const uint32_t run = std::min(n - done, mixRun);
        places(*this, done, run, releaseFrames, index, next, fraction, amplitude);
        float* const runLeft = outLeft + done;
        float* const runRight = outRight + done;
        for (uint32_t k = 0; k < run; ++k) {
            const uint32_t i = index[k];
            const uint32_t j = next[k];
            const float f = fraction[k];
            const float a = l[i] + (l[j] - l[i]) * f;
            const float b = r != nullptr ? r[i] + (r[j] - r[i]) * f : a;
            runLeft[k] += a * gainLeft * amplitude[k];
            runRight[k] += b * gainRight * amplitude[k];
        }
    }
    // Advanced once after all the runs, because mixPlaces adds done itself. Both counters move
    // together so that the next block continues the fade and the ramp.
    position += n;
    if (releaseCountdown != 0) {
        releaseCountdown -= n;
        return position < length && releaseCountdown != 0;
    }
    return position < length;
}

// Sounding voices are dropped, since their steps and windows belong to the old rate. A rate
// outside 8000 to 384000, or NaN, falls back to 48000.
void SamplePlayer::prepare(double rate) {
    busyMask_ = 0;
    tailMask_ = 0;
    serialCounter_ = 0;
    rate_ = rateInRange(rate) ? rate : 48000.0;
    inverseRate_ = 1.0 / rate_;
    fadeInWindow_ = 0.0005 * rate_;
    endWindow_ = 0.001 * rate_;
    // At 44100 this is 132.3, rounded to 132. The lowest rate gives 24, so the count is never 0,
    // which would mean not releasing.
    releaseFrames_ = static_cast<uint32_t>(std::lround(0.003 * rate_));
}

// Clearing the masks is enough to silence the slots; the settings derived from the rate stay.
void SamplePlayer::reset() {
    busyMask_ = 0;
    tailMask_ = 0;
    serialCounter_ = 0;
}

// Returns the lowest free slot. When all are busy it picks one to replace: a releasing voice
// before a held one, then the oldest by serial. Saving the replaced voice is left to trigger.
uint32_t SamplePlayer::findVoice() const {
    const uint32_t all = (1u << voiceCount) - 1;
    if (busyMask_ != all) {
        return static_cast<uint32_t>(std::countr_zero(~busyMask_ & all));
    }
    uint32_t best = 0;
    for (uint32_t k = 1; k < voiceCount; ++k) {
        const bool kReleasing = voices_[k].releaseCountdown != 0;
        const bool bestReleasing = voices_[best].releaseCountdown != 0;
        if (kReleasing != bestReleasing) {
            if (kReleasing) {
                best = k;
            }
        } else if (voices_[k].serial < voices_[best].serial) {
            best = k;
        }
    }
    return best;
}

// Copies the voice with its position and any running countdown, so its sound carries on without a
// jump. If all tails are busy, the one with the fewest release frames left is overwritten, as its
// ramp is the lowest.
void SamplePlayer::preserveTail(const Voice& voice) {
    const uint32_t all = (1u << tailCount) - 1;
    uint32_t slot = 0;
    if (tailMask_ != all) {
        slot = static_cast<uint32_t>(std::countr_zero(~tailMask_ & all));
    } else {
        for (uint32_t k = 1; k < tailCount; ++k) {
            const Voice& t = tails_[k];
            const Voice& s = tails_[slot];
            if (t.releaseCountdown < s.releaseCountdown ||
                (t.releaseCountdown == s.releaseCountdown && t.serial < s.serial)) {
                slot = k;
            }
        }
    }
    tails_[slot] = voice;
    tails_[slot].release(releaseFrames_);
    tailMask_ |= 1u << slot;
}

void SamplePlayer::trigger(uint32_t pad, const PreparedSamplePad& prepared, float velocity) {
    if (pad > 7 || !prepared.valid || !std::isfinite(velocity) || !(velocity > 0.0f)) {
        return;
    }
    // Must come before findVoice, so that this pad's older voice counts as releasing and is
    // preferred when a slot has to be taken.
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        Voice& v = voices_[std::countr_zero(m)];
        if (v.pad == pad) {
            v.release(releaseFrames_);
        }
    }
    const float gain = std::min(velocity, 1.0f);

    const uint32_t k = findVoice();
    if ((busyMask_ >> k) & 1u) {
        preserveTail(voices_[k]);
    }

    Voice& v = voices_[k];
    v.left = prepared.left;
    v.right = prepared.right;
    v.frames = prepared.frames;
    v.sampleRate = prepared.sampleRate;
    v.start = prepared.start;
    v.end = prepared.end;
    v.step = prepared.rate / rate_;
    // An exact quotient must not be rounded up by floating-point error.
    const double quotient = std::nextafter(static_cast<double>(prepared.end - prepared.start) / v.step, 0.0);
    const double frames = std::ceil(quotient);
    if (!(frames >= 1.0)) {
        v.length = 1;
    } else if (frames >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        v.length = std::numeric_limits<uint32_t>::max();
    } else {
        v.length = static_cast<uint32_t>(frames);
    }
    // Each window is capped at half the length so that the fades cannot overlap. Length 10 gives
    // two windows of 5 frames, and length 1 plays its only frame at full level.
    const double half = v.length * 0.5;
    v.inverseFadeInWindow = 1.0 / std::min(half, fadeInWindow_);
    v.inverseEndWindow = 1.0 / std::min(half, endWindow_);
    v.pad = pad;
    v.gainLeft = prepared.gainLeft * gain;
    v.gainRight = prepared.gainRight * gain;
    v.reverse = prepared.reverse;
    v.gated = prepared.gated;
    v.position = 0;
    v.releaseCountdown = 0;
    v.serial = ++serialCounter_;
    busyMask_ |= 1u << k;
}

// The loops walk copies of the masks, so clearing the bit of a finished voice does not disturb
// them. Output is added to, not cleared.
void SamplePlayer::mixFrame(float& left, float& right) {
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        const uint32_t k = static_cast<uint32_t>(std::countr_zero(m));
        if (!voices_[k].mix(left, right, releaseFrames_)) {
            busyMask_ &= ~(1u << k);
        }
    }
    for (uint32_t m = tailMask_; m != 0; m &= m - 1) {
        const uint32_t k = static_cast<uint32_t>(std::countr_zero(m));
        if (!tails_[k].mix(left, right, releaseFrames_)) {
            tailMask_ &= ~(1u << k);
        }
    }
}

// A trigger or release takes effect only between calls, so a caller that needs one inside a block
// has to split the block there.
void SamplePlayer::mixBlock(float* left, float* right, uint32_t frames) {
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        const uint32_t k = static_cast<uint32_t>(std::countr_zero(m));
        if (!voices_[k].mixBlock(left, right, frames, releaseFrames_)) busyMask_ &= ~(1u << k);
    }
    for (uint32_t m = tailMask_; m != 0; m &= m - 1) {
        const uint32_t k = static_cast<uint32_t>(std::countr_zero(m));
        if (!tails_[k].mixBlock(left, right, frames, releaseFrames_)) tailMask_ &= ~(1u << k);
    }
}

// Ungated voices ignore this and play to their end. Tails need no visit, because preserveTail has
// already started their release.
void SamplePlayer::noteOff(uint32_t pad) {
    if (pad > 7) {
        return;
    }
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        Voice& v = voices_[std::countr_zero(m)];
        if (v.pad == pad && v.gated) {
            v.release(releaseFrames_);
        }
    }
}

void SamplePlayer::stopPad(uint32_t pad) {
    if (pad > 7) {
        return;
    }
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        Voice& v = voices_[std::countr_zero(m)];
        if (v.pad == pad) {
            v.release(releaseFrames_);
        }
    }
    for (uint32_t m = tailMask_; m != 0; m &= m - 1) {
        Voice& v = tails_[std::countr_zero(m)];
        if (v.pad == pad) {
            v.release(releaseFrames_);
        }
    }
}

void SamplePlayer::releaseAll() {
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        voices_[std::countr_zero(m)].release(releaseFrames_);
    }
}

uint32_t SamplePlayer::activePads() const {
    uint32_t pads = 0;
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        pads |= 1u << voices_[std::countr_zero(m)].pad;
    }
    for (uint32_t m = tailMask_; m != 0; m &= m - 1) {
        pads |= 1u << tails_[std::countr_zero(m)].pad;
    }
    return pads;
}

uint32_t SamplePlayer::activeVoiceCount() const {
    return static_cast<uint32_t>(std::popcount(busyMask_) + std::popcount(tailMask_));
}

// Matches only the start of the left channel; a pointer to the right channel or into the middle
// does not count. Tails are searched too, as they still read the audio.
bool SamplePlayer::referencesPCM(const float* data) const {
    if (data == nullptr) {
        return false;
    }
    for (uint32_t m = busyMask_; m != 0; m &= m - 1) {
        if (voices_[std::countr_zero(m)].left == data) {
            return true;
        }
    }
    for (uint32_t m = tailMask_; m != 0; m &= m - 1) {
        if (tails_[std::countr_zero(m)].left == data) {
            return true;
        }
    }
    return false;
}

} // namespace orvek
