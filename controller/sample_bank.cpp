// The sample bank in the engine, and the pad states the sample editor draws.
#include <limits>
#include <unordered_set>

#include "controller/controls.h"
#include "controller/sample_bank_error.h"

namespace {

constexpr std::size_t padCount = 8;
constexpr std::size_t maximumCapturedSettings = 1024;

} // namespace

// Builds the new bank in local copies and stores it only once the engine has accepted it. When
// this throws, samplesRequested and capturedPatches keep their old values; only sampleToken may
// have moved on, which just skips some numbers.
void OrvekControls::syncSampleBank(const std::vector<std::optional<OrvekSampleSetting>>& pads,
                                   const SampleAssets& assets) {
    const bool capturing = capturingTake.get() || finishingTake.get();
    auto captured = capturedPatches;
    std::array<std::optional<OrvekFrozenSample>, padCount> requested{};
    for (std::size_t i = 0; i < padCount; ++i) {
        // A list shorter than eight pads is allowed; the rest count as empty.
        if (i >= pads.size() || !pads[i]) {
            continue;
        }
        const OrvekSampleSetting& setting = *pads[i];
        const auto native = assets.find(setting.asset);
        if (native == assets.end() || !native->second) {
            continue; // the audio is not loaded: an empty pad
        }
        if (samplesRequested[i] && samplesRequested[i]->setting == setting) {
            requested[i] = samplesRequested[i]; // an unchanged setting keeps its token
            continue;
        }
        // Wraps from 4294967295 to 1, so counting on never hands out 0.
        sampleToken = sampleToken == std::numeric_limits<std::uint32_t>::max() ? 1 : sampleToken + 1;
        requested[i] = OrvekFrozenSample{sampleToken, setting};
        if (capturing) {
            // While capturing, each new token is kept with its setting, including those that later
            // edits replace on the pad.
            captured[sampleToken] = *requested[i];
        }
    }
    if (capturing) {
        // The map grows with every changed setting, not with the number of pads. 1024 entries
        // still pass and 1025 throw, before the engine is touched.
        if (captured.size() > maximumCapturedSettings) {
            throw OrvekSampleBankError::tooManyCapturedSettings();
        }
        // Several tokens can share one asset: ten gain changes to one sample add ten captured
        // settings but a single reference towards the limit checked below.
        std::unordered_set<OrvekSampleAssetRef> distinct;
        std::vector<OrvekSampleAssetRef> references;
        for (const auto& [token, frozen] : captured) {
            if (distinct.insert(frozen.setting.asset).second) {
                references.push_back(frozen.setting.asset);
            }
        }
        OrvekSampleAssetStore::validateReferences(references, OrvekSampleAssetStore::maximumReferences);
    }
    OrvekSamplePad enginePads[padCount]{};
    for (std::size_t i = 0; i < padCount; ++i) {
        if (requested[i]) {
            // at() finds its entry here, because a pad is requested only after its asset was found
            // with audio. Pads without a request stay zeroed.
            enginePads[i] = requested[i]->setting.enginePad(requested[i]->token,
                                                           assets.at(requested[i]->setting.asset)->pointer);
        }
    }
    if (!orvek_sample_bank(engine->pointer, enginePads)) {
        throw OrvekSampleBankError::bankRefused();
    }
    samplesRequested = requested;
    if (capturing) {
        capturedPatches = std::move(captured);
    }
}

OrvekSamplePadState OrvekControls::samplePadState(std::int64_t pad) const {
    OrvekSamplePadState state;
    // A running import is shown ahead of whatever the document holds for the pad. With no import
    // the optional is empty and equals no pad number.
    if (importingSample.get() == pad) {
        state.source = OrvekSamplePadState::Source::importing();
        return state;
    }
    const auto& pads = document->samplePads;
    // An unset pad or an index out of range returns the default state, whose source is empty.
    if (!pads || pad < 0 || static_cast<std::size_t>(pad) >= pads->size() || !(*pads)[static_cast<std::size_t>(pad)]) {
        return state;
    }
    const OrvekSampleSetting& setting = *(*pads)[static_cast<std::size_t>(pad)];
    const auto native = sampleAssets->find(setting.asset);
    if (native != sampleAssets->end() && native->second) {
        state.source = OrvekSamplePadState::Source::ready(setting.name);
        state.peaks = native->second->peaks;
    } else {
        // A missing sample has no peaks, but its name and settings are still filled in from the
        // document.
        state.source = OrvekSamplePadState::Source::missing(setting.name);
    }
    state.assetIdentity = setting.asset.digest;
    state.frameCount = setting.asset.frameCount;
    // 88200 frames at a rate of 44100 give 2 seconds; a rate of 0 gives 0 instead of a division by
    // zero.
    state.duration = setting.asset.sampleRate > 0 ? setting.asset.frameCount / setting.asset.sampleRate : 0;
    state.trimStart = setting.start;
    state.trimEnd = setting.end;
    state.isReversed = setting.reverse;
    state.semitones = setting.tune;
    state.gainDB = setting.gain;
    state.pan = setting.pan;
    state.mode = setting.gated ? OrvekSamplePadState::Mode::gated : OrvekSamplePadState::Mode::oneShot;
    // Bit n of the mask belongs to pad n, so a mask of 5 marks pads 0 and 2 as playing. The test
    // against 32 bounds the shift.
    state.isPlaying = pad < 32 && (playingSamplePads.get() >> pad & 1u) != 0;
    return state;
}

std::vector<OrvekSamplePadState> OrvekControls::samplePadStates() const {
    std::vector<OrvekSamplePadState> states;
    states.reserve(padCount);
    // Returns eight states even when the document has fewer pads or none.
    for (std::size_t pad = 0; pad < padCount; ++pad) {
        states.push_back(samplePadState(static_cast<std::int64_t>(pad)));
    }
    return states;
}
