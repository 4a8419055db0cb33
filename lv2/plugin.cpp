/*
 * Runs an audio unit as an LV2 instrument. run() walks the atom sequence once: MIDI goes into a
 * fixed queue, while a time position first has everything before its frame rendered and only then
 * reaches the clock. renderSpan() cuts each stretch into calls the unit accepts, hands each call
 * its share of the queue and moves the clock on, which the unit reads through the two blocks set
 * in the constructor. save() and restore() carry the unit's full state as one binary property
 * list.
 */
#include "lv2/plugin.h"

#include <algorithm>
#include <cstring>
#include <span>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2_util.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include "lv2/uris.h"
#include "platform/foundation/property_list.h"

namespace au = platform::au;
namespace plist = platform::plist;

namespace orvek::lv2 {

namespace {

// A saved state larger than this cannot be one of ours (the project is at most 128 KiB).
constexpr std::size_t maximumStateBytes = 1 << 20;

LV2_URID_Map* featureMap(const LV2_Feature* const* features) {
    return static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
}

} // namespace

// The URIs are mapped once, at construction, so run() only compares integers and never calls the
// host's map.
struct Plugin::Urids {
    explicit Urids(LV2_URID_Map* map) {
        const auto id = [map](const char* uri) { return map->map(map->handle, uri); };
        atomObject = id(LV2_ATOM__Object);
        atomBlank = id(LV2_ATOM__Blank);
        atomInt = id(LV2_ATOM__Int);
        atomLong = id(LV2_ATOM__Long);
        atomFloat = id(LV2_ATOM__Float);
        atomDouble = id(LV2_ATOM__Double);
        atomChunk = id(LV2_ATOM__Chunk);
        midiEvent = id(LV2_MIDI__MidiEvent);
        timePosition = id(LV2_TIME__Position);
        timeBar = id(LV2_TIME__bar);
        timeBarBeat = id(LV2_TIME__barBeat);
        timeBeat = id(LV2_TIME__beat);
        timeBeatsPerBar = id(LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
        timeSpeed = id(LV2_TIME__speed);
        logError = id(LV2_LOG__Error);
        fullState = id(fullStateKeyUri);
    }

    // A number of any of the four numeric atom types.
    std::optional<double> number(const LV2_Atom* atom) const {
        // A property the host left out arrives as null. A wrong type or a body too short for its
        // type counts as left out too, so the clock keeps its old value.
        if (atom == nullptr) return std::nullopt;
        if (atom->type == atomInt && atom->size >= sizeof(std::int32_t)) return reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
        if (atom->type == atomLong && atom->size >= sizeof(std::int64_t))
            return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
        if (atom->type == atomFloat && atom->size >= sizeof(float)) return reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
        if (atom->type == atomDouble && atom->size >= sizeof(double)) return reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
        return std::nullopt;
    }

    LV2_URID atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble, atomChunk;
    LV2_URID midiEvent, timePosition, timeBar, timeBarBeat, timeBeat, timeBeatsPerBar, timeBeatsPerMinute, timeSpeed;
    LV2_URID logError, fullState;
};

std::unique_ptr<Plugin> Plugin::create(double sampleRate, const LV2_Feature* const* features) {
    auto* log = static_cast<LV2_Log_Log*>(lv2_features_data(features, LV2_LOG__log));
    LV2_URID_Map* map = featureMap(features);
    if (map == nullptr) {
        if (log != nullptr) {
            const LV2_URID error = 0; // without a map there is no Error type; 0 reads as a plain note
            log->printf(log->handle, error, "Orvek needs the host feature %s.\n", LV2_URID__map);
        }
        return nullptr;
    }
    // The host's maximum block length, when it gives one.
    std::uint32_t maximumFrames = 0;
    const auto* options = static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));
    const LV2_URID maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID atomInt = map->map(map->handle, LV2_ATOM__Int);
    // The array ends at a zero key, and a host without the options feature gives null, which skips
    // the loop. A length of zero or less leaves maximumFrames at 0, so the constructor takes the
    // unit's default.
    for (const LV2_Options_Option* option = options; option != nullptr && option->key != 0; ++option) {
        if (option->key == maxBlockLength && option->type == atomInt && option->value != nullptr) {
            const std::int32_t frames = *static_cast<const std::int32_t*>(option->value);
            if (frames > 0) maximumFrames = static_cast<std::uint32_t>(frames);
        }
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Plugin>(new Plugin(sampleRate, map, log, maximumFrames));
}

// unit_ is declared before maximumFrames_ and so already exists when its default is read here;
// keep that order of members.
Plugin::Plugin(double sampleRate, LV2_URID_Map* map, LV2_Log_Log* log, std::uint32_t maximumFrames)
    : sampleRate_(sampleRate), log_(log), urids_(std::make_unique<Urids>(map)), unit_(OrvekAudioUnit::create()),
      maximumFrames_(maximumFrames != 0 ? maximumFrames : unit_->maximumFramesToRender()), pending_(eventCapacity) {
    unit_->output->setFormat(au::AudioFormat::standard(sampleRate, 2));
    unit_->setMaximumFramesToRender(maximumFrames_);
    // Only tempo and beat are answered; the other values are left untouched.
    unit_->setMusicalContextBlock([this](double* tempo, double*, std::int64_t*, double* beat, std::int64_t*, double*) {
        return clock_.musicalContext(tempo, beat);
    });
    unit_->setTransportStateBlock([this](au::TransportStateFlags* flags, double*, double*, double*) {
        return clock_.transportState(flags);
    });
    renderBlock_ = unit_->internalRenderBlock();
}

Plugin::~Plugin() { deactivate(); }

void Plugin::connectPort(std::uint32_t port, void* data) {
    switch (port) {
    case events: eventPort_ = static_cast<const LV2_Atom_Sequence*>(data); break;
    case outLeft: left_ = static_cast<float*>(data); break;
    case outRight: right_ = static_cast<float*>(data); break;
    default: break;
    }
}

void Plugin::activate() {
    if (!unit_->renderResourcesAllocated()) unit_->allocateRenderResources();
    // Each activation counts samples from 0 again, while the clock keeps the host's last position.
    sampleTime_ = 0;
}

void Plugin::deactivate() {
    // The destructor calls this as well, so the check lets a second call pass without effect.
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

void Plugin::run(std::uint32_t frames) {
    pendingCount_ = 0;
    pendingFirst_ = 0;
    std::uint32_t spanStart = 0;
    if (eventPort_ != nullptr) {
        LV2_ATOM_SEQUENCE_FOREACH(eventPort_, event) {
            // Keeps the time inside the block and not before the last position, as the frames up
            // to spanStart are already rendered. In a block of 256 with a position at 100, an
            // event stamped 90 counts as 100 and one stamped 300 as 256.
            const std::int64_t time = std::clamp<std::int64_t>(event->time.frames, spanStart, frames);
            const auto frame = static_cast<std::uint32_t>(time);
            const LV2_URID type = event->body.type;
            if (type == urids_->midiEvent) {
                queueMidi(event, std::min(frame, frames - 1)); // a time past the block plays at its end
            } else if (type == urids_->atomObject || type == urids_->atomBlank) {
                // Both types share one body layout, so the same cast serves them.
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
                if (object->body.otype != urids_->timePosition) continue;
                // What comes before the new position plays from the old one.
                renderSpan(spanStart, frame);
                spanStart = frame;
                readPosition(object);
            }
        }
    }
    // The rest of the block, or all of it when no position came.
    renderSpan(spanStart, frames);
    sampleTime_ += frames;
}

void Plugin::queueMidi(const LV2_Atom_Event* event, std::uint32_t frame) {
    // A full queue drops the new event and keeps the earlier ones; an empty body has no status
    // byte to look at.
    if (pendingCount_ == eventCapacity || event->body.size == 0) return;
    // The MIDI bytes follow directly after the event's header.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
    au::RenderEvent& pending = pending_[pendingCount_++];
    pending = au::RenderEvent{};
    // sampleTime_ still marks the block's start, because run() moves it on only after the last
    // span.
    pending.sampleTime = sampleTime_ + frame;
    // 0xF0 is the status byte that opens a system exclusive message.
    pending.type = bytes[0] == 0xF0 ? au::RenderEventType::midiSysEx : au::RenderEventType::midi;
    pending.length = static_cast<std::uint16_t>(std::min<std::uint32_t>(event->body.size, 0xFFFF));
    std::memcpy(pending.data, bytes, std::min<std::size_t>(event->body.size, sizeof pending.data));
}

void Plugin::readPosition(const LV2_Atom_Object* object) {
    const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatsPerBar = nullptr, *bpm = nullptr,
                   *speed = nullptr;
    // Sets the pointer of each property it finds and leaves the others null; the 0 ends the
    // argument list.
    lv2_atom_object_get(object, urids_->timeBar, &bar, urids_->timeBarBeat, &barBeat, urids_->timeBeat, &beat,
                        urids_->timeBeatsPerBar, &beatsPerBar, urids_->timeBeatsPerMinute, &bpm, urids_->timeSpeed,
                        &speed, 0);
    HostPosition position;
    position.bar = urids_->number(bar);
    position.barBeat = urids_->number(barBeat);
    position.beat = urids_->number(beat);
    position.beatsPerBar = urids_->number(beatsPerBar);
    position.beatsPerMinute = urids_->number(bpm);
    position.speed = urids_->number(speed);
    clock_.apply(position);
}

void Plugin::renderSpan(std::uint32_t from, std::uint32_t to) {
    while (from < to) {
        // With a maximum of 512, the span from 100 to 1300 becomes calls of 512, 512 and 176
        // frames.
        const std::uint32_t frames = std::min(to - from, maximumFrames_);
        const std::int64_t end = sampleTime_ + from + frames;
        // The events of this render call, linked in order.
        std::uint32_t last = pendingFirst_;
        // Takes the events stamped before this call's end; with an end of 1024, one at 1023 plays
        // now and one at 1024 waits. The scan stops at the first later event, so it relies on the
        // queue being in time order.
        while (last < pendingCount_ && pending_[last].sampleTime < end) {
            pending_[last].next = last + 1 < pendingCount_ ? &pending_[last + 1] : nullptr;
            ++last;
        }
        // The last link may still point at an event of a later call, which the unit would
        // otherwise receive too early.
        if (last > pendingFirst_) pending_[last - 1].next = nullptr;
        const au::RenderEvent* head = last > pendingFirst_ ? &pending_[pendingFirst_] : nullptr;
        pendingFirst_ = last;

        // With an output unconnected nothing is rendered, yet the events are used up and the clock
        // moves on, so the timing holds once both are connected.
        if (left_ != nullptr && right_ != nullptr) {
            // One mono buffer per side, sized in bytes at 4 per float sample: 512 frames make
            // 2048.
            au::AudioBuffer buffers[2] = {{1, frames * 4, left_ + from}, {1, frames * 4, right_ + from}};
            au::RenderActionFlags flags = 0;
            const au::TimeStamp timestamp{static_cast<double>(sampleTime_ + from)};
            if (renderBlock_(flags, timestamp, frames, 0, au::BufferList(buffers, 2), head, noInput_) != au::status::ok) {
                // A failed call gives silence rather than whatever the buffers held.
                std::fill_n(left_ + from, frames, 0.0f);
                std::fill_n(right_ + from, frames, 0.0f);
            }
        }
        // Comes after the render, so that during the call the clock stands at the call's first
        // frame.
        clock_.advance(frames, sampleRate_);
        from += frames;
    }
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    const plist::Dictionary state = unit_->fullState().value_or(plist::Dictionary{});
    platform::Bytes bytes;
    try {
        bytes = plist::encode(plist::Value(state), plist::Format::binary);
    } catch (const platform::Error& error) {
        logError("Orvek could not save its state: " + error.description());
        // Nothing has been handed to the host at this point.
        return LV2_STATE_ERR_UNKNOWN;
    }
    // The flags tell the host that the value is flat data it may copy and carry to another
    // machine.
    return store(handle, urids_->fullState, bytes.data(), bytes.size(), urids_->atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    // Used only ahead of setFullState(), which is what makes the message's promise of an unchanged
    // project true.
    const auto refuse = [this](const std::string& reason, LV2_State_Status status) {
        logError("Orvek could not read the saved state (" + reason + "); the project is unchanged.");
        return status;
    };
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const void* value = retrieve(handle, urids_->fullState, &size, &type, &flags);
    // A state without the key (a host's default state) leaves the project as it is, quietly.
    if (value == nullptr) return LV2_STATE_SUCCESS;
    if (type != urids_->atomChunk) return refuse("its value is not a chunk", LV2_STATE_ERR_BAD_TYPE);
    // Checked before decoding, so the decoder gets at most 1048576 bytes.
    if (size > maximumStateBytes) return refuse("it is too large", LV2_STATE_ERR_UNKNOWN);

    std::optional<plist::Value> decoded;
    try {
        decoded = plist::decode(std::span(static_cast<const std::uint8_t*>(value), size));
    } catch (const platform::Error&) {
        return refuse("it is not a property list", LV2_STATE_ERR_UNKNOWN);
    }
    // Points into decoded, which must therefore live until setFullState() has returned.
    const plist::Dictionary* state = decoded->dictionary();
    if (state == nullptr) return refuse("it is not a dictionary", LV2_STATE_ERR_UNKNOWN);
    // The audio unit ignores an entry it cannot read; find out first, so that the host hears of it.
    if (!OrvekAudioUnit::savedDocument(*state)) {
        return refuse("it holds no Orvek project that can be read", LV2_STATE_ERR_UNKNOWN);
    }
    unit_->setFullState(*state);
    return LV2_STATE_SUCCESS;
}

void Plugin::logError(const std::string& message) const {
    // The text goes through %s, so a percent sign in an error description is printed and not read
    // as a format. Without the host's log feature the message is dropped.
    if (log_ != nullptr) log_->printf(log_->handle, urids_->logError, "%s\n", message.c_str());
}

} // namespace orvek::lv2
