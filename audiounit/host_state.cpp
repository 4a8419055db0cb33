// Saving the project into the host's state and restoring it.
#include "audiounit/orvek_audio_unit.h"
#include "model/document.h"

namespace plist = platform::plist;

namespace {
// Both saving and lookup use this key, so after a change to it, states stored under the old one
// read as holding no project.
constexpr const char* stateKey = "Orvek";
// Only written, never compared here: loading passes the stored number to fromSavedState, which has
// to accept any new value set here.
constexpr plist::Integer stateVersion = 3;
} // namespace

std::optional<plist::Dictionary> OrvekAudioUnit::fullState() const {
    plist::Dictionary state = platform::au::AudioUnit::fullState().value_or(plist::Dictionary{});
    const OrvekDocument document = OrvekDocument::fromWorkspace(orvek_workspace(instrument->pointer));
    platform::Bytes json;
    try {
        // Encoding comes before the entry is set, so a failure leaves no partial entry in the
        // returned state.
        json = document.encode();
    } catch (const platform::Error&) {
        return state;
    }
    state.set(stateKey, plist::Dictionary{{"version", plist::Value(stateVersion)},
                                          {"workspace", plist::Value(std::move(json))}});
    return state;
}

// Each lookup passes null on to the next, so a missing key, an entry that is not a dictionary and
// a version that is not an integer all end at the single check below.
std::optional<OrvekDocument> OrvekAudioUnit::savedDocument(const plist::Dictionary& state) {
    const plist::Value* entryValue = state.find(stateKey);
    const plist::Dictionary* entry = entryValue != nullptr ? entryValue->dictionary() : nullptr;
    const plist::Value* versionValue = entry != nullptr ? entry->find("version") : nullptr;
    const std::optional<plist::Integer> version = versionValue != nullptr ? versionValue->integer() : std::nullopt;
    if (!version) return std::nullopt;
    return OrvekDocument::fromSavedState(*entry, *version);
}

void OrvekAudioUnit::setFullState(const std::optional<plist::Dictionary>& state) {
    platform::au::AudioUnit::setFullState(state);
    if (!state) return;
    const std::optional<OrvekDocument> document = savedDocument(*state);
    if (document) document->restoreEngine(instrument->pointer);
}
