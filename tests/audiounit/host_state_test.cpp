/*
 * Checks that an audio unit's engine workspace survives the trip into the host's state dictionary
 * and back, and that a malformed entry changes nothing. `fullState` puts an "Orvek" dictionary,
 * holding a version and the workspace as JSON data, beside the base keys, and `setFullState` reads
 * it back. The restore tests edit an engine first with `editEngine`, so its workspace differs from
 * that of a new unit and a restore that did nothing, or one that should not have happened, shows
 * in a comparison of snapshots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "audiounit/orvek_audio_unit.h"
#include "engine.h"
#include "model/document.h"
#include "platform/foundation/atomic_file.h"

namespace plist = platform::plist;

namespace {

// Compares raw bytes, so floats must match bit for bit: 0.0 and -0.0 count as different.
bool sameWorkspace(const OrvekWorkspace& a, const OrvekWorkspace& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

OrvekWorkspace workspaceOf(const std::shared_ptr<OrvekAudioUnit>& unit) {
    return orvek_workspace(unit->instrument->pointer);
}

// An engine workspace that differs from a new engine's in every part.
void editEngine(OrvekEngine* engine) {
    const OrvekLibraryPattern* pattern = orvek_library_pattern(27);
    orvek_apply_pattern(engine, 2, &pattern->pattern, 97, 1, 61);
    orvek_select_slot(engine, 2);
    orvek_set_host_sync(engine, 1);
    // Edits a copy of the whole mix and hands it back whole, so the fields not named here keep
    // their values.
    OrvekMix mix = orvek_workspace(engine).mix;
    mix.macros[1] = 0.8f;
    mix.solo = 1u << 4;
    mix.voices[4 * 3] = -7;
    orvek_set_mix(engine, &mix);
}

TEST(HostState, FullStateAddsTheProjectBesideTheBaseState) {
    auto unit = OrvekAudioUnit::create();
    const std::optional<plist::Dictionary> state = unit->fullState();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->contains("type"));
    EXPECT_TRUE(state->contains("manufacturer"));
    const plist::Dictionary* entry = state->find("Orvek")->dictionary();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->find("version")->integer(), 3);
    const plist::Data* json = entry->find("workspace")->data();
    ASSERT_NE(json, nullptr);
    // Both sides are compared as documents, not as JSON text, so key order and spacing do not
    // matter.
    EXPECT_EQ(OrvekDocument::fromDecoder(std::span<const std::uint8_t>(json->data(), json->size())),
              OrvekDocument::fromWorkspace(workspaceOf(unit)));
}

TEST(HostState, RoundTripThroughABinaryPropertyListFile) {
    auto source = OrvekAudioUnit::create();
    editEngine(source->instrument->pointer);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "orvek-host-state-test.plist";
    platform::writeFileAtomically(file, plist::encode(plist::Value(*source->fullState()), plist::Format::binary));

    std::ifstream in(file, std::ios::binary);
    const platform::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    const plist::Value read = plist::decode(bytes);
    ASSERT_NE(read.dictionary(), nullptr);

    auto target = OrvekAudioUnit::create();
    uint32_t rows[32];
    // Every second bit is set in all four slots beforehand, so the zeros expected at the end can
    // only come from the restore.
    std::fill(std::begin(rows), std::end(rows), 0x55555555u);
    for (uint32_t slot = 0; slot < 4; ++slot) orvek_sample_pattern(target->instrument->pointer, slot, rows);
    target->setFullState(*read.dictionary());
    EXPECT_TRUE(sameWorkspace(workspaceOf(target), workspaceOf(source)));
    OrvekEngine* engine = target->instrument->pointer;
    // The rows are read straight from the engine, so its mutex is held for the whole loop.
    std::lock_guard lock(engine->mutex);
    for (const auto& slot : engine->sampleRows)
        for (uint32_t word : slot) EXPECT_EQ(word, 0u) << "a restore clears every slot's sample-pad steps";
}

TEST(HostState, BadEntriesLeaveTheEngineExactlyAsItWas) {
    auto unit = OrvekAudioUnit::create();
    editEngine(unit->instrument->pointer);
    const OrvekWorkspace before = workspaceOf(unit);
    const uint32_t sequence = unit->instrument->pointer->sequence.load();

    // Comes from a new unit, not the edited one: if one of the states built on it were accepted,
    // the edits would be overwritten and the comparison with `before` would fail.
    plist::Dictionary good = *OrvekAudioUnit::create()->fullState();
    const plist::Dictionary entry = *good.find("Orvek")->dictionary();
    auto withEntry = [&](plist::Value value) {
        plist::Dictionary state = good;
        state.set("Orvek", std::move(value));
        return state;
    };
    auto entryWith = [&](const char* key, plist::Value value) {
        plist::Dictionary changed = entry;
        changed.set(key, std::move(value));
        return withEntry(changed);
    };
    plist::Dictionary withoutKey = good;
    withoutKey.erase("Orvek");
    plist::Dictionary noVersion = entry;
    noVersion.erase("version");

    // The oversized workspace is 131073 bytes, one more than 128 KiB; the last one is valid JSON
    // but an empty object.
    const std::optional<plist::Dictionary> states[] = {
        std::nullopt,
        withoutKey,
        withEntry(plist::Value("Orvek")),
        withEntry(plist::Array{}),
        withEntry(noVersion),
        entryWith("version", plist::Value("3")),
        entryWith("version", plist::Value(3.0)),
        entryWith("version", plist::Value(7)),
        entryWith("workspace", plist::Value(platform::Bytes(131073, ' '))),
        entryWith("workspace", plist::Value(platform::Bytes{'{', '}'})),
    };
    for (const auto& state : states) {
        unit->setFullState(state);
        EXPECT_TRUE(sameWorkspace(workspaceOf(unit), before));
    }
    // Catches what the byte comparison cannot: a publish that left an identical workspace.
    EXPECT_EQ(unit->instrument->pointer->sequence.load(), sequence) << "nothing was published";
}

} // namespace
