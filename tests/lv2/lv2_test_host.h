// A small LV2 host for the tests: a URID map, a log that keeps what it is told, the block-length
// options, and an atom sequence of MIDI and time:Position events forged for each run() call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

namespace orvek_test {

class UridMap {
public:
    LV2_URID map(const char* uri) {
        auto [it, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        if (added) uris_.push_back(uri);
        return it->second;
    }
    const char* unmap(LV2_URID id) const { return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr; }

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); }};

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
};

// Keeps every message the plugin logs.
class TestLog {
public:
    std::vector<std::string> messages;
    LV2_Log_Log feature{this, &TestLog::print, &TestLog::vprint};

private:
    static int vprint(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
        char text[1024];
        const int length = std::vsnprintf(text, sizeof text, format, args);
        static_cast<TestLog*>(handle)->messages.emplace_back(text);
        return length;
    }
    static int print(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int length = vprint(handle, type, format, args);
        va_end(args);
        return length;
    }
};

// The features a host like jalv gives: map, unmap, log, bounded block length and its options;
// a maximum block of 0 leaves out the last two.
class HostFeatures {
public:
    explicit HostFeatures(std::int32_t maximumBlock) : maximumBlock_(maximumBlock) {
        const LV2_URID atomInt = urids.map(LV2_ATOM__Int);
        options_ = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &one_},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &maximumBlock_},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        features_ = {{LV2_URID__map, &urids.mapFeature}, {LV2_URID__unmap, &urids.unmapFeature}, {LV2_LOG__log, &log.feature}};
        if (maximumBlock > 0) {
            features_.push_back({LV2_OPTIONS__options, options_.data()});
            features_.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
        }
        for (LV2_Feature& feature : features_) pointers_.push_back(&feature);
        pointers_.push_back(nullptr);
    }
    HostFeatures(const HostFeatures&) = delete;

    const LV2_Feature* const* features() const { return pointers_.data(); }

    UridMap urids;
    TestLog log;

private:
    std::int32_t maximumBlock_;
    std::int32_t one_ = 1;
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> features_;
    std::vector<const LV2_Feature*> pointers_;
};

// What the host's transport says at a frame of a run() call.
struct TestPosition {
    double tempo = 120;
    double bar = 0;
    double barBeat = 0;
    double speed = 1;
};

// Builds the atom sequence of one run() call.
class EventSequence {
public:
    explicit EventSequence(UridMap& urids) : buffer_(256 * 1024 / sizeof(std::uint64_t)) {
        lv2_atom_forge_init(&forge_, &urids.mapFeature);
        midiEvent_ = urids.map(LV2_MIDI__MidiEvent);
        position_ = urids.map(LV2_TIME__Position);
        bar_ = urids.map(LV2_TIME__bar);
        barBeat_ = urids.map(LV2_TIME__barBeat);
        beatsPerBar_ = urids.map(LV2_TIME__beatsPerBar);
        beatUnit_ = urids.map(LV2_TIME__beatUnit);
        beatsPerMinute_ = urids.map(LV2_TIME__beatsPerMinute);
        speed_ = urids.map(LV2_TIME__speed);
        clear();
    }

    void clear() {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size() * 8);
        lv2_atom_forge_sequence_head(&forge_, &frame_, 0);
    }
    // Events go in frame order.
    void midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        const std::uint8_t bytes[3] = {status, data1, data2};
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_atom(&forge_, 3, midiEvent_);
        lv2_atom_forge_write(&forge_, bytes, 3);
    }
    // As jalv and Ardour send it: bar, beat in the bar, metre, tempo and speed.
    void position(std::int64_t frame, const TestPosition& p) {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge_, frame);
        lv2_atom_forge_object(&forge_, &object, 0, position_);
        lv2_atom_forge_key(&forge_, bar_);
        lv2_atom_forge_long(&forge_, static_cast<std::int64_t>(p.bar));
        lv2_atom_forge_key(&forge_, barBeat_);
        lv2_atom_forge_float(&forge_, static_cast<float>(p.barBeat));
        lv2_atom_forge_key(&forge_, beatUnit_);
        lv2_atom_forge_int(&forge_, 4);
        lv2_atom_forge_key(&forge_, beatsPerBar_);
        lv2_atom_forge_float(&forge_, 4);
        lv2_atom_forge_key(&forge_, beatsPerMinute_);
        lv2_atom_forge_float(&forge_, static_cast<float>(p.tempo));
        lv2_atom_forge_key(&forge_, speed_);
        lv2_atom_forge_float(&forge_, static_cast<float>(p.speed));
        lv2_atom_forge_pop(&forge_, &object);
    }
    void* data() { return buffer_.data(); }

private:
    std::vector<std::uint64_t> buffer_;
    LV2_Atom_Forge forge_;
    LV2_Atom_Forge_Frame frame_;
    LV2_URID midiEvent_, position_, bar_, barBeat_, beatsPerBar_, beatUnit_, beatsPerMinute_, speed_;
};

} // namespace orvek_test
