// A small LV2 host for the side-by-side comparison: loads one instrument from its bundle through
// lilv, feeds it MIDI events from a list and runs it for a number of frames in 256-frame blocks,
// writing nothing. The CPU of the process is what the comparison reads; it prints the peak so
// that silence shows.
//
//   lv2_render BUNDLE URI FRAMES EVENTS [RATE]   EVENTS: lines "frame status data1 data2"
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Upper bound of every run call, also announced to the plugin as its maximum and nominal block
// length; the audio port buffers have exactly this many samples.
constexpr std::uint32_t blockFrames = 256;
constexpr std::uint32_t sequenceBytes = 65536;

struct Event {
    std::uint64_t frame;
    std::uint8_t bytes[3];
};

// The one URI table shared by host and plugin, so both see the same number for a URI. Map nodes
// stay put as the table grows, which keeps the strings handed out by unmapUri valid.
std::map<std::string, LV2_URID> uris;

// Numbers start at 1 because LV2 reserves 0 for "no URID". A known URI is not inserted again: with
// two entries in the table, mapping the first once more offers 3 but returns its stored 1.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    const auto [at, added] = uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    return at->second;
}

// Searches by value, since the table is keyed by URI; a number that was never handed out gives
// null.
const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID urid) {
    for (const auto& [uri, id] : uris)
        if (id == urid) return uri.c_str();
    return nullptr;
}

// Reads decimal numbers, so a note-on for channel 1 is written 144. Reading ends at the first
// group that does not parse, and a file that cannot be opened gives an empty list.
std::vector<Event> readEvents(const char* path) {
    std::ifstream in(path);
    std::vector<Event> events;
    std::uint64_t frame;
    unsigned status, a, b;
    while (in >> frame >> status >> a >> b) {
        events.push_back({frame, {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}});
    }
    // The render loop walks the list once, forwards, so it must be ordered by frame. The stable
    // sort keeps file order within a frame, so a note-off listed before a note-on of the same
    // frame stays before it.
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.frame < y.frame; });
    return events;
}

// An atom sequence buffer, 8-byte aligned.
struct Sequence {
    // 64-bit words give the alignment atoms need: 65536 / 8 = 8192 words, all zero at first.
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(sequenceBytes / 8);
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: lv2_render BUNDLE URI FRAMES EVENTS [RATE]\n");
        return 2;
    }
    const char* const pluginUri = argv[2];
    const std::uint64_t frames = std::strtoull(argv[3], nullptr, 10);
    const std::vector<Event> events = readEvents(argv[4]);
    const double rate = argc > 5 ? std::strtod(argv[5], nullptr) : 48000;

    LilvWorld* world = lilv_world_new();
    lilv_world_load_specifications(world);
    lilv_world_load_plugin_classes(world);
    std::string bundlePath = argv[1];
    // LV2 bundle URIs end with a slash, so one is added when the argument lacks it.
    if (!bundlePath.ends_with('/')) bundlePath += '/';
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr) {
        std::fprintf(stderr, "lv2_render: no plugin %s\n", pluginUri);
        return 1;
    }

    LV2_URID_Map map{nullptr, mapUri};
    LV2_URID_Unmap unmap{nullptr, unmapUri};
    const LV2_URID atomInt = mapUri(nullptr, LV2_ATOM__Int), atomFloat = mapUri(nullptr, LV2_ATOM__Float);
    // The options below store pointers to these values and to sampleRate, not copies, so they are
    // locals of main that outlive the instance.
    const std::int32_t minBlock = 1, maxBlock = blockFrames, sequenceSize = sequenceBytes;
    const float sampleRate = static_cast<float>(rate);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof minBlock, atomInt, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof maxBlock, atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__sequenceSize), sizeof sequenceSize, atomInt, &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof sampleRate,
         atomFloat, &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    // Promises the plugin that no run exceeds the maximum block length in the options; the loop
    // keeps this by capping count at blockFrames.
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &bounded, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) {
        std::fprintf(stderr, "lv2_render: cannot instantiate %s\n", pluginUri);
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // Sized once for all ports, because the plugin keeps the address of each control value;
    // growing the vector later would leave those pointers dangling. The same holds for sequences.
    std::vector<float> defaults(ports), controls(ports);
    // Ports without a default come back as NaN, which the control branch below turns into 0.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audio;
    std::vector<float*> outputs;
    std::vector<Sequence> sequences(ports);
    std::vector<LV2_Atom_Sequence*> midiInputs, atomOutputs;
    audio.reserve(ports);
    const LV2_URID sequenceType = mapUri(nullptr, LV2_ATOM__Sequence), chunkType = mapUri(nullptr, LV2_ATOM__Chunk);
    const LV2_URID midiType = mapUri(nullptr, LV2_MIDI__MidiEvent);
    for (std::uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            audio.emplace_back(blockFrames, 0.0f);
            lilv_instance_connect_port(instance, p, audio.back().data());
            // Output buffers alone are kept for the peak; audio inputs stay at the silence they
            // were filled with.
            if (!input) outputs.push_back(audio.back().data());
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            controls[p] = std::isnan(defaults[p]) ? 0 : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            lilv_instance_connect_port(instance, p, sequences[p].get());
            (input ? midiInputs : atomOutputs).push_back(sequences[p].get());
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }

    lilv_instance_activate(instance);
    float peak = 0;
    std::size_t next = 0;
    for (std::uint64_t at = 0; at < frames; at += blockFrames) {
        // The last block may be shorter: 600 frames run as 256, 256 and 88. With 0 frames the
        // plugin is never run and the peak prints as 0.0000.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockFrames, frames - at));
        for (LV2_Atom_Sequence* sequence : midiInputs) {
            // A size covering just the sequence body header means "no events", which drops those
            // of the previous block before new ones are appended. Unit 0 in the body means time
            // stamps count frames.
            sequence->atom = {sizeof(LV2_Atom_Sequence_Body), sequenceType};
            sequence->body = {0, 0};
        }
        // The index carries on from block to block, so each event is delivered once, in the block
        // containing its frame. Events at or after the end of the render are never sent.
        for (; next < events.size() && events[next].frame < at + count; ++next) {
            struct {
                LV2_Atom_Event header;
                std::uint8_t bytes[8];
            } event{};
            // Time stamps are relative to the block: an event at frame 300 falls into the block
            // starting at 256 and gets offset 44.
            event.header.time.frames = static_cast<std::int64_t>(events[next].frame - at);
            event.header.body = {3, midiType};
            // The bytes lie directly behind the header, where the append call expects the body it
            // copies into the sequence.
            std::memcpy(event.bytes, events[next].bytes, 3);
            for (LV2_Atom_Sequence* sequence : midiInputs) {
                lv2_atom_sequence_append_event(sequence, sequenceBytes, &event.header);
            }
        }
        for (LV2_Atom_Sequence* sequence : atomOutputs) {
            // Before a run, an output atom port tells the plugin its room: a chunk of 65536 - 8 =
            // 65528 bytes. The plugin overwrites this header with its result, so it is set again
            // for each block.
            sequence->atom = {sequenceBytes - sizeof(LV2_Atom), chunkType};
        }
        lilv_instance_run(instance, count);
        // Looks at the first count samples only, since after a short block the rest of the buffer
        // still holds older audio.
        for (const float* output : outputs)
            for (std::uint32_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(output[i]));
    }
    // Teardown runs in reverse: the instance is deactivated and freed first, then the nodes, and
    // last the world they were created from.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    std::printf("peak %.4f\n", peak);
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_node_free(uri);
    lilv_world_free(world);
    return 0;
}
