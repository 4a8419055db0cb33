// The installed bundle through lilv, the library Linux hosts load plugins with: instantiated at
// the rates and block lengths hosts use, played from MIDI and a rolling host transport, and its
// state saved and restored the way a host keeps it in a session.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "audiounit/orvek_audio_unit.h"
#include "lv2_test_host.h"
#include "platform/foundation/property_list.h"

using orvek_test::EventSequence;
using orvek_test::HostFeatures;
using orvek_test::TestPosition;
namespace plist = platform::plist;

namespace {

// The Turtle in sessionState() spells this URI out again, in lv2:appliesTo and in the state key,
// so a change here has to be made there too.
constexpr const char* pluginUri = "urn:pelmar:orvek";

// Both channels have the same length: render() appends equal counts to each, and the loops below
// index `right` by the size of `left`.
struct Stereo {
    std::vector<float> left, right;
    // The first frame at or after `from` where either channel is louder than `threshold`; -1 if none.
    long firstAbove(float threshold, std::size_t from = 0) const {
        // The comparison is strict, so a threshold of 0 finds the first sample that is not exactly
        // zero.
        for (std::size_t i = from; i < left.size(); ++i)
            if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) return static_cast<long>(i);
        return -1;
    }
    float peak(std::size_t from, std::size_t to) const {
        float p = 0;
        // A range that reaches past the end is cut to the samples there are, and an empty one
        // gives 0.
        for (std::size_t i = from; i < std::min(to, left.size()); ++i) p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
        return p;
    }
};

// The first frame where two renders differ; -1 when they are the same.
long firstDifference(const Stereo& a, const Stereo& b) {
    // Samples are compared exactly, without a tolerance, so a result of -1 means that the two
    // renders are equal sample for sample.
    for (std::size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return static_cast<long>(i);
    // When one render is the beginning of the other, they differ where the shorter one ends: 100
    // and 120 frames with the same first 100 give 100.
    return a.left.size() == b.left.size() ? -1 : static_cast<long>(std::min(a.left.size(), b.left.size()));
}

// Owns the lilv world. `plugin` points into that world, so it is not freed separately and must not
// be used after the world is gone; it is null when no bundle with the URI was found.
class LoadedWorld {
public:
    LoadedWorld() {
        // Has to come before lilv_world_load_all(), which reads the variable to find bundles. The
        // last argument replaces a value already set in the environment, so the bundle under test
        // is the one found.
        setenv("LV2_PATH", ORVEK_LV2_PATH ":/usr/lib/lv2", 1);
        world = lilv_world_new();
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        // The node served only as the lookup key; the plugin found does not depend on it.
        lilv_node_free(uri);
    }
    ~LoadedWorld() { lilv_world_free(world); }
    LoadedWorld(const LoadedWorld&) = delete;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// The world is loaded on the first call and shared by the tests of this process, so bundles are
// scanned once.
LoadedWorld& lilv() {
    static LoadedWorld instance;
    return instance;
}

// Which events go into the run() call that starts at frame `start` and holds `frames`.
using Schedule = std::function<void(EventSequence& events, long start, long frames)>;

// One running plugin with the host side it needs. The ports are connected to the buffers of this
// object, so it cannot be copied, and `events`, `left` and `right` must keep their storage for as
// long as the instance lives.
class PluginInstance {
public:
    // Runs blocks of `block` frames; the host announces `announced` as its maximum (0: nothing).
    PluginInstance(double rate, std::uint32_t block) : PluginInstance(rate, block, block) {}
    // `block` is what run() really gets and `announced` is what the options promise. Keeping them
    // apart lets a test break the promise or make none.
    PluginInstance(double rate, std::uint32_t block, std::uint32_t announced)
        : rate(rate), block(block), host(static_cast<std::int32_t>(announced)), events(host.urids), left(block), right(block) {
        instance = lilv_plugin_instantiate(lilv().plugin, rate, host.features());
        // A failed instantiation leaves `instance` null. The constructor cannot end a test, so
        // tests check the pointer before they render.
        if (instance == nullptr) return;
        // The indices follow the bundle's port order, which the last test of the file checks:
        // events in, then left and right out.
        lilv_instance_connect_port(instance, 0, events.data());
        lilv_instance_connect_port(instance, 1, left.data());
        lilv_instance_connect_port(instance, 2, right.data());
        lilv_instance_activate(instance);
    }
    ~PluginInstance() {
        // A refused instance was never activated, so there is nothing to undo.
        if (instance == nullptr) return;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    PluginInstance(const PluginInstance&) = delete;

    // Calls run() block by block and joins the output. The plugin keeps its state between two
    // calls of render(), but the frames passed to `schedule` start at 0 again.
    Stereo render(long frames, const Schedule& schedule = {}) {
        Stereo out;
        for (long start = 0; start < frames; start += block) {
            // The last block may be shorter: 5577 frames in blocks of 64 end with a run() of 9.
            const long n = std::min<long>(block, frames - start);
            // The same buffer serves each block, so without this the events of the previous block
            // would be sent again.
            events.clear();
            if (schedule) schedule(events, start, n);
            lilv_instance_run(instance, static_cast<std::uint32_t>(n));
            out.left.insert(out.left.end(), left.begin(), left.begin() + n);
            out.right.insert(out.right.end(), right.begin(), right.begin() + n);
        }
        return out;
    }

    // The caller frees the result with lilv_state_free(). No directories and no port value getter
    // are passed, so neither files nor port values are part of this save.
    LilvState* save() {
        return lilv_state_new_from_instance(lilv().plugin, instance, &host.urids.mapFeature, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                            host.features());
    }
    void restore(const LilvState* state) { lilv_state_restore(state, instance, nullptr, nullptr, 0, host.features()); }

    const double rate;
    const std::uint32_t block;
    // Members are initialised in the order of declaration, and `events` maps its URIs through
    // `host.urids`, so `host` has to stay above it. The destructor frees the instance before
    // either is destroyed.
    HostFeatures host;
    EventSequence events;
    std::vector<float> left, right;
    LilvInstance* instance = nullptr;
};

// Packs three bytes into 24 bits and writes them as four digits of six bits each. Bytes missing at
// the end count as zero and their digits become '=': the single byte 0x4D gives indices 19 and 16,
// hence "TQ==".
std::string base64(const platform::Bytes& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A state as a host's session file holds it, with the given bytes under the plugin's key.
LilvState* sessionState(PluginInstance& plugin, const platform::Bytes& value) {
    // Base64 contains neither quotes nor backslashes, so the value can go into the Turtle string
    // without escaping.
    const std::string turtle =
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
        "<urn:orvek-test:session> a pset:Preset ;\n"
        "    lv2:appliesTo <urn:pelmar:orvek> ;\n"
        "    state:state [ <urn:pelmar:orvek#fullState> \"" + base64(value) + "\"^^xsd:base64Binary ] .\n";
    // Parsed with the URID map of the same plugin instance, because each host numbers URIs on its
    // own and the keys must carry the numbers this instance was given. The caller frees the state.
    return lilv_state_new_from_string(lilv().world, &plugin.host.urids.mapFeature, turtle.c_str());
}

// The full state of an audio unit of our own, as a binary property list, after `change`.
platform::Bytes projectState(const std::function<void(OrvekEngine*)>& change) {
    const auto unit = OrvekAudioUnit::create();
    change(unit->instrument->pointer);
    return plist::encode(plist::Value(*unit->fullState()), plist::Format::binary);
}

// The default project, following the host's transport.
void followHost(OrvekEngine* engine) { orvek_set_host_sync(engine, 1); }

// A failed ASSERT returns only from this helper; the calling test is marked as failed but runs on.
void restoreProject(PluginInstance& plugin, const platform::Bytes& state) {
    LilvState* session = sessionState(plugin, state);
    ASSERT_NE(session, nullptr);
    plugin.restore(session);
    lilv_state_free(session);
}

// Host transport: stopped at bar 0 until `startFrame`, then rolling from there at `tempo`.
Schedule transportFrom(long startFrame, double tempo) {
    // The values are captured by copy because the schedule outlives this call.
    return [startFrame, tempo](EventSequence& events, long start, long frames) {
        if (start == 0) events.position(0, TestPosition{tempo, 0, 0, 0});
        // The half-open range puts the start into exactly one block: frame 1000 in blocks of 64
        // falls into the one at 960, at offset 40. With a start of 0 both events lie at frame 0,
        // the stop first, so the roll has the last word.
        if (startFrame >= start && startFrame < start + frames) events.position(startFrame - start, TestPosition{tempo, 0, 0, 1});
    };
}

// Sample rate and block length.
using HostSetup = std::tuple<double, std::uint32_t>;

class LilvHostTest : public testing::TestWithParam<HostSetup> {
protected:
    // A fatal failure here keeps the test body from running with a null plugin.
    void SetUp() override { ASSERT_NE(lilv().plugin, nullptr) << "the bundle is not installed in " ORVEK_LV2_PATH; }
};

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, LilvHostTest,
                         testing::Combine(testing::Values(44100.0, 48000.0), testing::Values(1u, 64u, 4096u)),
                         [](const testing::TestParamInfo<HostSetup>& info) {
                             // Test names may hold only letters, digits and underscores, and
                             // to_string() of a double would add a decimal point; the cast gives
                             // names such as 44100Hz_64frames.
                             return std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz_" +
                                    std::to_string(std::get<1>(info.param)) + "frames";
                         });

TEST_P(LilvHostTest, TheProjectFollowsTheHostsTransportAndTempo) {
    const auto [rate, block] = GetParam();
    const double tempo = rate == 44100 ? 100 : 140;
    const long start = 1000; // mid-block for every block length but 1
    // 26460 frames at 44100 Hz and 100 BPM, 20571 at 48000 Hz and 140 BPM.
    const long beatFrames = std::lround(60 / tempo * rate);
    // Half a beat beyond the second kick, so that its absence can show up in the comparison below.
    const long frames = start + beatFrames + beatFrames / 2;

    PluginInstance plugin(rate, block);
    ASSERT_NE(plugin.instance, nullptr);
    restoreProject(plugin, projectState(followHost));
    const Stereo played = plugin.render(frames, transportFrom(start, tempo));

    // Silent while the host stands, the kick on beat 1 the moment it rolls.
    EXPECT_EQ(played.peak(0, start), 0.0f);
    const long onset = played.firstAbove(0.0f);
    // This also catches a render that stayed silent, for which `onset` is -1.
    EXPECT_GE(onset, start);
    EXPECT_LE(onset, start + 2);
    EXPECT_GT(played.peak(start, start + static_cast<long>(rate / 20)), 0.1f);

    // The kick's next step lies on the next beat at the host's tempo: without it the render
    // differs from there on, and not before.
    PluginInstance withoutSecondKick(rate, block);
    restoreProject(withoutSecondKick, projectState([](OrvekEngine* engine) {
        followHost(engine);
        OrvekWorkspace workspace = orvek_workspace(engine);
        // A step takes two bits of the row, so step 4 sits at bits 8 and 9, and clearing both
        // removes it. Four steps make a beat, which puts it one beat after the start.
        orvek_set_page_track(engine, 0, 0, workspace.current.rows[0] & ~(3u << 8)); // lane 0, step 4
    }));
    // Both renders get the same transport and differ only in that step, so the first unequal
    // sample marks where it begins to sound.
    const long difference = firstDifference(played, withoutSecondKick.render(frames, transportFrom(start, tempo)));
    EXPECT_NEAR(difference, start + beatFrames, 2) << "tempo " << tempo;
}

TEST_P(LilvHostTest, AMidiNoteOnTheAcidChannelPlaysAtItsFrame) {
    const auto [rate, block] = GetParam();
    const long noteFrame = 777;
    PluginInstance plugin(rate, block);
    ASSERT_NE(plugin.instance, nullptr);
    const Stereo played = plugin.render(noteFrame + static_cast<long>(rate / 10), [&](EventSequence& events, long start, long frames) {
        // The low half of the status byte counts channels from 0, so 0x91 is a note-on for channel
        // 2. No transport is sent in this test, which leaves the note as the only event.
        if (noteFrame >= start && noteFrame < start + frames) events.midi(noteFrame - start, 0x91, 45, 110); // channel 2
    });
    EXPECT_EQ(played.peak(0, noteFrame), 0.0f);
    // Silence would pass here as -1; the peak check that follows rules it out.
    EXPECT_LE(played.firstAbove(0.0f), noteFrame + 2);
    EXPECT_GT(played.peak(noteFrame, played.left.size()), 0.05f);
}

TEST_P(LilvHostTest, ASavedStateRestoresIntoASecondInstanceThatRendersTheSameSamples) {
    const auto [rate, block] = GetParam();
    PluginInstance first(rate, block);
    ASSERT_NE(first.instance, nullptr);
    // Kit and tempo are moved away from the default project, so a restore that did nothing could
    // not pass for a good one.
    restoreProject(first, projectState([](OrvekEngine* engine) {
        followHost(engine);
        orvek_set_kit(engine, 1);
        orvek_set_tempo(engine, 97);
    }));
    // Saved through lilv and carried as the Turtle of a session.
    LilvState* saved = first.save();
    ASSERT_NE(saved, nullptr);
    // The text carries URIs instead of URIDs, which is what lets a host with another map read it.
    // lilv allocates the string, so it is released with lilv_free().
    char* turtle = lilv_state_to_string(lilv().world, &first.host.urids.mapFeature, &first.host.urids.unmapFeature,
                                        saved, "urn:orvek-test:saved", nullptr);
    lilv_state_free(saved);
    PluginInstance second(rate, block);
    // Read with the second instance's own map; the numbers of the first host mean nothing to it.
    LilvState* reopened = lilv_state_new_from_string(lilv().world, &second.host.urids.mapFeature, turtle);
    lilv_free(turtle);
    ASSERT_NE(reopened, nullptr);
    second.restore(reopened);
    lilv_state_free(reopened);
    // A state the plugin cannot read makes it log a message, so an empty log shows that this one
    // was accepted.
    EXPECT_TRUE(second.host.log.messages.empty());

    const long frames = static_cast<long>(rate);
    const auto play = [&](EventSequence& events, long start, long n) {
        // The transport goes first because the sequence must be in frame order, and its events at
        // 0 and 300 come before the note at 5000.
        transportFrom(300, 130)(events, start, n);
        if (start <= 5000 && 5000 < start + n) events.midi(5000 - start, 0x91, 40, 100);
    };
    const Stereo a = first.render(frames, play);
    const Stereo b = second.render(frames, play);
    // Neither instance has rendered before, so both start from the same point and have to agree in
    // each sample.
    EXPECT_EQ(firstDifference(a, b), -1);
    EXPECT_GT(a.peak(0, a.left.size()), 0.1f);
    // The state mattered: a fresh instance plays something else.
    PluginInstance fresh(rate, block);
    EXPECT_NE(firstDifference(a, fresh.render(frames, play)), -1);
}

TEST(LilvHostBlocks, BlocksLongerThanTheHostsBoundOrTheDefaultPlayInSeveralRenderCalls) {
    ASSERT_NE(lilv().plugin, nullptr);
    const auto play = [](EventSequence& events, long start, long n) {
        transportFrom(100, 128)(events, start, n);
        if (start <= 3000 && 3000 < start + n) events.midi(3000 - start, 0x91, 43, 120);
    };
    const platform::Bytes project = projectState(followHost);
    // Each call builds a new instance, so no sound or transport position carries over from one
    // setup to the next.
    const auto render = [&](std::uint32_t block, std::uint32_t announced) {
        PluginInstance plugin(48000, block, announced);
        restoreProject(plugin, project);
        return plugin.render(16384, play);
    };
    // The reference: here the blocks keep to the announced bound. 16384 is a multiple of each
    // block length used, so there is no short block at the end.
    const Stereo bounded = render(64, 64);
    EXPECT_GT(bounded.peak(0, bounded.left.size()), 0.1f);
    // The note at 3000 lies 184 frames into its 256-frame block but 56 into its 64-frame one. A
    // plugin that shifted or dropped events when a block exceeds the bound would differ from
    // there.
    EXPECT_EQ(firstDifference(render(256, 64), bounded), -1) << "256-frame blocks with a bound of 64";
    // Without the host's bound the audio unit's default of 1024 frames holds.
    EXPECT_EQ(firstDifference(render(4096, 0), render(1024, 1024)), -1);
}

TEST(LilvHostState, AStateThatCannotBeReadLeavesTheProjectAndSaysSo) {
    ASSERT_NE(lilv().plugin, nullptr);
    // A kit other than the default one, so that falling back to the default project would not go
    // unnoticed.
    const platform::Bytes project = projectState([](OrvekEngine* engine) {
        followHost(engine);
        orvek_set_kit(engine, 2);
    });
    // Keeps the other entries of a good state and replaces only the Orvek one, so this case gets
    // past what stops the first three: it is a dictionary and it has the entry.
    plist::Dictionary invalidProject = plist::decode(project).dictionary() ? *plist::decode(project).dictionary() : plist::Dictionary{};
    invalidProject.set("Orvek", plist::Dictionary{{"version", plist::Value(plist::Integer{2})},
                                                  {"tracks", plist::Value(plist::Array{})},
                                                  {"kit", plist::Value(plist::Integer{0})},
                                                  {"tempo", plist::Value(plist::Integer{300})},
                                                  {"followHost", plist::Value(true)}});
    plist::Dictionary noEntry;
    noEntry.set("type", plist::Value(plist::Integer{1}));
    const std::string garbage = "not a property list";
    const struct {
        const char* name;
        platform::Bytes bytes;
    } cases[] = {
        {"bytes that are no property list", platform::Bytes(garbage.begin(), garbage.end())},
        {"a property list that is not a dictionary", plist::encode(plist::Value(plist::Integer{3}), plist::Format::binary)},
        {"a state without the Orvek entry", plist::encode(plist::Value(noEntry), plist::Format::binary)},
        {"an entry that fails validation", plist::encode(plist::Value(invalidProject), plist::Format::binary)},
    };
    const auto play = [](EventSequence& events, long start, long n) { transportFrom(0, 120)(events, start, n); };
    PluginInstance reference(48000, 512);
    // This instance sees only the good state, so its render is what the project sounds like when
    // nothing has disturbed it.
    restoreProject(reference, project);
    const Stereo expected = reference.render(24000, play);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginInstance plugin(48000, 512);
        restoreProject(plugin, project);
        // Drops what the good restore may have logged, so that the count below belongs to the bad
        // state alone.
        plugin.host.log.messages.clear();
        restoreProject(plugin, c.bytes);
        // Fatal on purpose, since the next check reads the first message.
        ASSERT_EQ(plugin.host.log.messages.size(), 1u);
        EXPECT_NE(plugin.host.log.messages[0].find("the project is unchanged"), std::string::npos)
            << plugin.host.log.messages[0];
        // The message only claims that the project is unchanged; the equal render proves it.
        EXPECT_EQ(firstDifference(plugin.render(24000, play), expected), -1);
    }
}

TEST(LilvHostPlugin, IsAnInstrumentWithOneEventInputAndTwoAudioOutputs) {
    LoadedWorld& w = lilv();
    ASSERT_NE(w.plugin, nullptr);
    EXPECT_STREQ(lilv_node_as_string(lilv_plugin_class_get_uri(lilv_plugin_get_class(w.plugin))),
                 "http://lv2plug.in/ns/lv2core#InstrumentPlugin");
    // PluginInstance connects exactly these three ports by index, so a port added to the bundle
    // would be left unconnected there.
    ASSERT_EQ(lilv_plugin_get_num_ports(w.plugin), 3u);
    LilvNode* input = lilv_new_uri(w.world, LILV_URI_INPUT_PORT);
    LilvNode* output = lilv_new_uri(w.world, LILV_URI_OUTPUT_PORT);
    LilvNode* atom = lilv_new_uri(w.world, LILV_URI_ATOM_PORT);
    LilvNode* audio = lilv_new_uri(w.world, LILV_URI_AUDIO_PORT);
    LilvNode* midi = lilv_new_uri(w.world, LV2_MIDI__MidiEvent);
    LilvNode* position = lilv_new_uri(w.world, LV2_TIME__Position);
    const LilvPort* events = lilv_plugin_get_port_by_index(w.plugin, 0);
    EXPECT_TRUE(lilv_port_is_a(w.plugin, events, input) && lilv_port_is_a(w.plugin, events, atom));
    EXPECT_TRUE(lilv_port_supports_event(w.plugin, events, midi));
    EXPECT_TRUE(lilv_port_supports_event(w.plugin, events, position));
    for (std::uint32_t index : {1u, 2u}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, index);
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, output) && lilv_port_is_a(w.plugin, port, audio)) << index;
    }
    // Nodes made with lilv_new_uri() belong to the caller, while the ports belong to the plugin
    // and are not freed.
    for (LilvNode* node : {input, output, atom, audio, midi, position}) lilv_node_free(node);
    // Without urid:map the plugin refuses to instantiate.
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(lilv_plugin_instantiate(w.plugin, 48000, none), nullptr);
}

} // namespace
