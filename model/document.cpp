/*
 * Checks a document and converts it to and from JSON. Encoding runs from toJSON through serialize
 * to bytes; decoding parses text and hands it to fromJSON, which throws on a wrong shape but does
 * not call isValid, so the document's own limits have to be checked separately. samplePads is
 * optional throughout: absent means a document without sample pads, which differs from a list of
 * empty ones.
 */
#include "model/document.h"

#include <string>

#include "model/sample_asset_checks.h"

namespace json = platform::json;

bool OrvekDocument::isValid() const {
    if (patterns.size() != 4) {
        return false;
    }
    for (const OrvekGrid& grid : patterns) {
        // sampleRows may be missing, but a list that is present needs exactly 32 entries.
        if (grid.rows.size() != 68 || (grid.length != 16 && grid.length != 32 && grid.length != 64) ||
            (grid.sampleRows && grid.sampleRows->size() != 32)) {
            return false;
        }
    }
    if (!sound.isValid()) {
        return false;
    }
    if (slot < 0 || slot > 3 || kit < 0 || kit > 2 || tempo < 40 || tempo > 240) {
        return false;
    }
    if (!samplePads) {
        return true;
    }
    if (samplePads->size() != 8) {
        return false;
    }
    for (const std::optional<OrvekSampleSetting>& pad : *samplePads) {
        if (pad && !pad->isValid()) {
            return false;
        }
    }
    // Checked last, when each pad has passed by itself, because this check looks at the references
    // together.
    const std::vector<OrvekSampleAssetRef> references = sampleAssetRefs();
    return !OrvekSampleAssetChecks::checkReferences(references, 8).fault;
}

std::vector<OrvekSampleAssetRef> OrvekDocument::sampleAssetRefs() const {
    std::vector<OrvekSampleAssetRef> references;
    if (samplePads) {
        // Empty pads are skipped, so an index in the result is not a pad number: samples on pads 0
        // and 2 give references 0 and 1.
        for (const std::optional<OrvekSampleSetting>& pad : *samplePads) {
            if (pad) {
                references.push_back(pad->asset);
            }
        }
    }
    return references;
}

json::Value OrvekDocument::toJSON() const {
    json::Value value = json::Value::object();
    json::Value grids = json::Value::array();
    for (const OrvekGrid& grid : patterns) {
        grids.push_back(grid.toJSON());
    }
    value["patterns"] = std::move(grids);
    value["sound"] = sound.toJSON();
    value["kit"] = kit;
    value["tempo"] = tempo;
    value["slot"] = slot;
    value["followsHost"] = followsHost;
    // The key is left out when there are no sample pads.
    if (samplePads) {
        json::Value pads = json::Value::array();
        for (const std::optional<OrvekSampleSetting>& pad : *samplePads) {
            // An empty pad becomes null rather than being dropped, which keeps the later pads at
            // their positions.
            pads.push_back(pad ? pad->toJSON() : json::Value(nullptr));
        }
        value["samplePads"] = std::move(pads);
    }
    return value;
}

OrvekDocument OrvekDocument::fromJSON(const json::Value& value) {
    OrvekDocument document;
    const json::Value& grids = json::member(value, "patterns");
    if (!grids.is_array()) {
        json::throwMismatch("patterns");
    }
    // Drops whatever patterns a default document starts with, so the result holds just the decoded
    // ones.
    document.patterns.clear();
    document.patterns.reserve(grids.size());
    for (const json::Value& grid : grids) {
        document.patterns.push_back(OrvekGrid::fromJSON(grid));
    }
    document.sound = OrvekSound::fromJSON(json::member(value, "sound"));
    document.kit = json::decodeMember<std::int64_t>(value, "kit");
    document.tempo = json::decodeMember<std::int64_t>(value, "tempo");
    document.slot = json::decodeMember<std::int64_t>(value, "slot");
    document.followsHost = json::decodeMember<bool>(value, "followsHost");
    const auto found = value.find("samplePads");
    // A missing key and an explicit null both leave samplePads as a default document has it.
    if (found != value.end() && !found->is_null()) {
        if (!found->is_array()) {
            json::throwMismatch("samplePads");
        }
        std::vector<std::optional<OrvekSampleSetting>> pads;
        pads.reserve(found->size());
        for (const json::Value& pad : *found) {
            if (pad.is_null()) {
                pads.emplace_back(std::nullopt);
            } else {
                pads.emplace_back(OrvekSampleSetting::fromJSON(pad));
            }
        }
        document.samplePads = std::move(pads);
    }
    return document;
}

platform::Bytes OrvekDocument::encode() const {
    const std::string text = json::serialize(toJSON());
    return platform::Bytes(text.begin(), text.end());
}

OrvekDocument OrvekDocument::fromDecoder(std::span<const std::uint8_t> json) {
    // The view borrows the caller's bytes, which must last until parsing is done.
    return fromDecoder(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

OrvekDocument OrvekDocument::fromDecoder(std::string_view json) { return fromJSON(json::parse(json)); }
