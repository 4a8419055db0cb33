/*
 * Writes a live take to JSON, reads it back, and checks whether its values make a playable take.
 * Decoding and checking are separate: fromJSON() fails on members that do not fit, but does not
 * call isValid(), which holds the ranges and the rules between members. Notes of pad events point
 * to frozen samples by token, so the samples are checked before the notes.
 */
#include "storage/live_take.h"

#include <cmath>
#include <unordered_set>

#include "model/sample_asset_checks.h"

namespace json = platform::json;

namespace {

// Works for element types with a static fromJSON(). The order of the array is kept, which matters
// because isValid() requires notes and settings to be sorted by frame.
template <class Element>
std::vector<Element> decodeArray(const json::Value& object, std::string_view key) {
    const json::Value& array = json::member(object, key);
    if (!array.is_array()) {
        json::throwMismatch(key);
    }
    std::vector<Element> elements;
    elements.reserve(array.size());
    for (const json::Value& element : array) {
        elements.push_back(Element::fromJSON(element));
    }
    return elements;
}

template <class Element>
json::Value encodeArray(const std::vector<Element>& elements) {
    json::Value array = json::Value::array();
    for (const Element& element : elements) {
        array.push_back(element.toJSON());
    }
    return array;
}

// Pad notes find their sample by token, so a token must be unique and not 0. The insert reports
// false for a repeated token, which refuses the whole list.
bool frozenSamplesValid(const std::vector<OrvekFrozenSample>& frozen) {
    if (frozen.size() > OrvekLiveTake::maximumFrozenSamples) {
        return false;
    }
    std::unordered_set<std::uint32_t> tokens;
    for (const OrvekFrozenSample& sample : frozen) {
        if (sample.token == 0 || !tokens.insert(sample.token).second || !sample.setting.isValid()) {
            return false;
        }
    }
    return true;
}

// Several frozen samples may use the same asset. Repeats are taken out first, so that an asset
// counts once towards the maximum.
bool referencesValid(const std::vector<OrvekSampleAssetRef>& references) {
    std::unordered_set<OrvekSampleAssetRef> seen;
    std::vector<OrvekSampleAssetRef> distinct;
    for (const OrvekSampleAssetRef& reference : references) {
        if (seen.insert(reference).second) {
            distinct.push_back(reference);
        }
    }
    return !OrvekSampleAssetChecks::checkReferences(distinct, OrvekSampleAssetChecks::maximumReferences).fault;
}

bool noteValid(const OrvekLiveTake& take, const OrvekLiveTake::Note& note,
               const std::unordered_set<std::uint32_t>& tokens) {
    const auto kind = static_cast<OrvekTakeNoteKind>(note.kind);
    const bool padEvent = kind == OrvekTakeNoteKind::padStart || kind == OrvekTakeNoteKind::padStop;
    // For kinds up to 2 the gate is a length in frames, limited to 20 seconds: 960,000 frames at
    // 48000 Hz.
    if (note.kind <= 2 && static_cast<double>(note.gate) > 20.0 * take.rate) {
        return false;
    }
    // The finite check is needed because NaN fails both comparisons and would otherwise pass as a
    // velocity.
    if (note.slide > 1 || !std::isfinite(note.velocity) || note.velocity < 0 || note.velocity > 1 ||
        note.note > 127 || note.kind > 4) {
        return false;
    }
    if (kind == OrvekTakeNoteKind::drum && note.note > 15) {
        return false;
    }
    // Pad events need a version 2 take and one of the pads 0 to 7.
    if (padEvent && (take.version != 2 || note.note > 7)) {
        return false;
    }
    // For a pad start the gate is not a length but the token of the frozen sample to play, so it
    // must be among the take's tokens.
    return kind != OrvekTakeNoteKind::padStart || tokens.contains(note.gate);
}

// Segments must start at strictly rising frames inside the take: starts of 0, 100 and 100 are
// refused. That the first one starts at 0 is checked by isValid().
bool settingsValid(const OrvekLiveTake& take) {
    for (std::size_t i = 0; i < take.settings.size(); ++i) {
        const OrvekLiveTake::Settings& segment = take.settings[i];
        if ((i > 0 && segment.frame <= take.settings[i - 1].frame) || segment.frame >= take.frames ||
            segment.kit > 2 || !std::isfinite(segment.tempo) || segment.tempo < 10 || segment.tempo > 999 ||
            !segment.sound.isValid()) {
            return false;
        }
    }
    return true;
}

} // namespace

// One reference per frozen sample, in their order and with repeats; empty when the take has none.
std::vector<OrvekSampleAssetRef> OrvekLiveTake::frozenSampleRefs() const {
    std::vector<OrvekSampleAssetRef> references;
    if (frozenSamples) {
        references.reserve(frozenSamples->size());
        for (const OrvekFrozenSample& sample : *frozenSamples) {
            references.push_back(sample.setting.asset);
        }
    }
    return references;
}

bool OrvekLiveTake::isValid() const {
    if (version != 1 && version != 2) {
        return false;
    }
    // The limit counts bytes, not characters, so names outside ASCII reach it sooner.
    if (name.empty() || name.size() > maximumNameBytes) {
        return false;
    }
    if (!std::isfinite(rate) || rate < 8000 || rate > 384000) {
        return false;
    }
    // At most 1800 seconds, which is 86,400,000 frames at 48000 Hz. The rate was checked above, so
    // the product is finite.
    if (frames < 1 || static_cast<double>(frames) > 1800.0 * rate) {
        return false;
    }
    if (notes.empty() || notes.size() > maximumNotes) {
        return false;
    }
    // The first segment must start at frame 0, so that no frame of the take is without settings.
    if (settings.empty() || settings.size() > maximumSettings || settings.front().frame != 0) {
        return false;
    }
    // Lets an absent list be treated as an empty one without copying the samples.
    static const std::vector<OrvekFrozenSample> none;
    const std::vector<OrvekFrozenSample>& frozen = frozenSamples ? *frozenSamples : none;
    if (!frozenSamplesValid(frozen)) {
        return false;
    }
    // Version 2 and frozen samples go together: a version 1 take with samples is refused, and so
    // is a version 2 take without them.
    if ((version == 2) != !frozen.empty()) {
        return false;
    }
    if (!referencesValid(frozenSampleRefs())) {
        return false;
    }
    std::unordered_set<std::uint32_t> tokens;
    for (const OrvekFrozenSample& sample : frozen) {
        tokens.insert(sample.token);
    }
    std::uint32_t previous = 0;
    bool sounds = false;
    for (const Note& note : notes) {
        // Notes may share a frame, as in a chord, but must not go back in time. With `previous`
        // starting at 0, the first note may be at any frame of the take.
        if (note.frame < previous || note.frame >= frames || !noteValid(*this, note, tokens)) {
            return false;
        }
        previous = note.frame;
        // A take holding only notes of kinds 2 and 4 counts as silent and is refused.
        sounds = sounds || note.kind == 0 || note.kind == 1 || note.kind == 3;
    }
    return sounds && settingsValid(*this);
}

json::Value OrvekLiveTake::Note::toJSON() const {
    json::Value value = json::Value::object();
    value["frame"] = frame;
    value["gate"] = gate;
    // The float's exact value, which reads back as the same float.
    value["velocity"] = json::number(static_cast<double>(velocity), "velocity");
    value["kind"] = kind;
    value["note"] = note;
    value["slide"] = slide;
    return value;
}

// Values out of range for a take, such as a note of 200, are not refused here; noteValid() does
// that.
OrvekLiveTake::Note OrvekLiveTake::Note::fromJSON(const json::Value& value) {
    Note note;
    note.frame = json::decodeMember<std::uint32_t>(value, "frame");
    note.gate = json::decodeMember<std::uint32_t>(value, "gate");
    note.velocity = json::decodeMember<float>(value, "velocity");
    note.kind = json::decodeMember<std::uint8_t>(value, "kind");
    note.note = json::decodeMember<std::uint8_t>(value, "note");
    note.slide = json::decodeMember<std::uint8_t>(value, "slide");
    return note;
}

json::Value OrvekLiveTake::Settings::toJSON() const {
    json::Value value = json::Value::object();
    value["frame"] = frame;
    value["kit"] = kit;
    value["tempo"] = json::number(tempo, "tempo");
    value["sound"] = sound.toJSON();
    return value;
}

OrvekLiveTake::Settings OrvekLiveTake::Settings::fromJSON(const json::Value& value) {
    Settings segment;
    segment.frame = json::decodeMember<std::uint32_t>(value, "frame");
    segment.kit = json::decodeMember<std::uint32_t>(value, "kit");
    segment.tempo = json::decodeMember<double>(value, "tempo");
    segment.sound = OrvekSound::fromJSON(json::member(value, "sound"));
    return segment;
}

json::Value OrvekLiveTake::toJSON() const {
    json::Value value = json::Value::object();
    value["id"] = id.uppercaseString();
    value["name"] = name;
    value["version"] = version;
    value["rate"] = json::number(rate, "rate");
    value["frames"] = frames;
    value["notes"] = encodeArray(notes);
    value["settings"] = encodeArray(settings);
    // The member is left out when the list is absent, while an empty list is written as an empty
    // array, so the two stay apart when read back.
    if (frozenSamples) {
        value["frozenSamples"] = encodeArray(*frozenSamples);
    }
    return value;
}

OrvekLiveTake OrvekLiveTake::fromJSON(const json::Value& value) {
    OrvekLiveTake take;
    // Text that does not parse as a UUID is reported as a mismatch of "id", like a member of the
    // wrong type.
    const std::optional<platform::UUID> id = platform::UUID::parse(json::decodeMember<std::string>(value, "id"));
    if (!id) {
        json::throwMismatch("id");
    }
    take.id = *id;
    take.name = json::decodeMember<std::string>(value, "name");
    take.version = json::decodeMember<std::int64_t>(value, "version");
    take.rate = json::decodeMember<double>(value, "rate");
    take.frames = json::decodeMember<std::uint32_t>(value, "frames");
    take.notes = decodeArray<Note>(value, "notes");
    take.settings = decodeArray<Settings>(value, "settings");
    const auto found = value.find("frozenSamples");
    // A missing member and an explicit null both leave the list absent; anything else must be an
    // array.
    if (found != value.end() && !found->is_null()) {
        take.frozenSamples = decodeArray<OrvekFrozenSample>(value, "frozenSamples");
    }
    return take;
}
