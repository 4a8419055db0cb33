// Decoding the project from the host's saved state, current and older versions.
#include <algorithm>

#include "model/document.h"

namespace plist = platform::plist;

namespace {

// Returns a decoded but unvalidated document; fromSavedState does the validation.
std::optional<OrvekDocument> fromWorkspaceJSON(const plist::Dictionary& entry) {
    const plist::Value* workspace = entry.find("workspace");
    const plist::Data* data = workspace != nullptr ? workspace->data() : nullptr;
    // The size is checked before parsing, so oversized data costs no decoding work.
    if (data == nullptr || data->size() > OrvekDocument::maximumSavedWorkspaceBytes) return std::nullopt;
    OrvekDocument document;
    try {
        document = OrvekDocument::fromDecoder(std::span<const std::uint8_t>(data->data(), data->size()));
    } catch (const platform::Error&) {
        // A decoding error gives the same empty result as a missing key, so the caller has one
        // failure case to handle.
        return std::nullopt;
    }
    // Sample rows and pads go before validation, so a wrong word count or a bad pad setting in
    // them does not cost the user the rest of the project.
    for (OrvekGrid& grid : document.patterns) grid.sampleRows.reset();
    document.samplePads.reset();
    return document;
}

// Versions 1 and 2: one page of lane rows, kit, tempo and the host-follow flag.
std::optional<OrvekDocument> fromTracks(const plist::Dictionary& entry, std::int64_t version) {
    const plist::Value* tracksValue = entry.find("tracks");
    const plist::Value* kitValue = entry.find("kit");
    const plist::Value* tempoValue = entry.find("tempo");
    const plist::Value* followValue = entry.find("followHost");
    // All four keys are required; none is replaced by a default.
    if (tracksValue == nullptr || kitValue == nullptr || tempoValue == nullptr || followValue == nullptr) {
        return std::nullopt;
    }
    const plist::Array* tracks = tracksValue->array();
    const std::optional<plist::Integer> kit = kitValue->integer();
    const std::optional<plist::Integer> tempo = tempoValue->integer();
    const std::optional<bool> followsHost = followValue->boolean();
    if (tracks == nullptr || !kit || !tempo || !followsHost) return std::nullopt;
    std::vector<std::uint32_t> words;
    for (const plist::Value& track : *tracks) {
        const std::optional<std::uint32_t> word = track.integer<std::uint32_t>();
        // One entry that does not fit an unsigned 32-bit word rejects the whole state rather than
        // shifting the later lanes.
        if (!word) return std::nullopt;
        words.push_back(*word);
    }

    std::vector<std::uint32_t> lanes(ORVEK_TRACKS, 0);
    // The word count has to match the version exactly. Other versions also end in the refusal
    // below.
    if (version == 2 && words.size() == 17) {
        lanes = words;
    } else if (version == 1 && words.size() == 6) {
        // Version 1 holds six words: the first five go to lanes 0 to 4 and the sixth to the acid
        // lane. The lanes between stay silent at 0.
        std::copy_n(words.begin(), 5, lanes.begin());
        lanes[ORVEK_ACID_TRACK] = words[5];
    } else {
        return std::nullopt;
    }

    OrvekDocument document;
    document.patterns = std::vector<OrvekGrid>(4);
    // Fills the first page of slot A, where the word index equals the lane. The length stays at
    // its default of 16 steps and the other three slots stay empty.
    std::copy(lanes.begin(), lanes.end(), document.patterns[0].rows.begin());
    document.sound = OrvekSound::defaultSound();
    // Kit and tempo are taken as stored; their ranges are checked by isValid in fromSavedState.
    document.kit = *kit;
    document.tempo = *tempo;
    document.slot = 0;
    document.followsHost = *followsHost;
    return document;
}

} // namespace

// Both decoders feed one final validation, so a document that is returned has passed the same
// rules whichever version it came from.
std::optional<OrvekDocument> OrvekDocument::fromSavedState(const plist::Dictionary& entry, std::int64_t version) {
    std::optional<OrvekDocument> document = version == 3 ? fromWorkspaceJSON(entry) : fromTracks(entry, version);
    if (!document || !document->isValid()) return std::nullopt;
    return document;
}
