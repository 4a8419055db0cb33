/*
 * Connects a host's render calls to one engine that lives as long as its shared handle. Allocation
 * creates the storage and prepares the engine at the negotiated sample rate; until then, and again
 * after deallocation, rendering answers `uninitialized`. Each render call reads the host's timing,
 * converts its event list, lets the engine write two separate channels and delivers them in the
 * buffer layout the host passed.
 */
#include "audiounit/orvek_audio_unit.h"

#include <cstdio>
#include <cstdlib>

#include "audiounit/render_storage.h"

namespace au = platform::au;

namespace {

// Aborting on a null engine lets the rest of the unit use `instrument->pointer` without a check.
// Ownership is shared because the editor holds the same handle and may outlive the unit.
std::shared_ptr<OrvekEngineHandle> createEngine() {
    OrvekEngine* engine = orvek_create();
    if (engine == nullptr) {
        std::fputs("Could not allocate the Orvek audio engine.\n", stderr);
        std::abort();
    }
    return std::make_shared<OrvekEngineHandle>(engine);
}

} // namespace

au::ComponentDescription OrvekAudioUnit::description() {
    return au::ComponentDescription{au::componentType::instrument, au::fourCharCode("Orvk"),
                                    au::fourCharCode("Plmr"), 0, 0};
}

// Key is private, so outside code has to come through here. That guarantees a shared_ptr owner,
// without which weak_from_this in internalRenderBlock would yield an empty pointer.
std::shared_ptr<OrvekAudioUnit> OrvekAudioUnit::create(const au::ComponentDescription& description,
                                                       au::InstantiationOptions options) {
    return std::make_shared<OrvekAudioUnit>(Key{}, description, options);
}

OrvekAudioUnit::OrvekAudioUnit(Key, const au::ComponentDescription& description, au::InstantiationOptions options)
    : au::AudioUnit(description, options),
      instrument(createEngine()),
      output(std::make_shared<au::Bus>(au::AudioFormat::standard(44100, 2))) {
    // Both arrays must be filled here because the accessors dereference the optionals unchecked.
    // The input array gets no busses.
    inputs.emplace(*this, au::BusType::input);
    outputs.emplace(*this, au::BusType::output, std::vector<std::shared_ptr<au::Bus>>{output});
}

OrvekAudioUnit::~OrvekAudioUnit() = default;

au::BusArray& OrvekAudioUnit::inputBusses() { return *inputs; }

au::BusArray& OrvekAudioUnit::outputBusses() { return *outputs; }

// One pair of input and output channel counts: no input, stereo output.
std::vector<std::int32_t> OrvekAudioUnit::channelCapabilities() const { return {0, 2}; }

std::int64_t OrvekAudioUnit::virtualMIDICableCount() const { return 1; }

// The bus is matched by address, not by its properties. The sample rate is not tested here;
// whatever rate is set reaches the engine in allocateRenderResources.
bool OrvekAudioUnit::shouldChangeToFormat(const au::AudioFormat& format, const au::Bus& bus) {
    return &bus == output.get() && !renderResourcesAllocated() && format.channelCount == 2 &&
           format.commonFormat == au::CommonFormat::float32;
}

void OrvekAudioUnit::allocateRenderResources() {
    au::AudioUnit::allocateRenderResources();
    try {
        // The frame limit and both host blocks are captured now and stay fixed until the next
        // allocation; render checks frame counts against this limit.
        storage = std::make_unique<RenderStorage>(maximumFramesToRender(), musicalContextBlock(),
                                                  transportStateBlock());
    } catch (...) {
        // Undoes the base allocation when the storage cannot be built, so the base class does not
        // count as allocated while `storage` is null.
        au::AudioUnit::deallocateRenderResources();
        throw;
    }
    orvek_prepare(instrument->pointer, output->format().sampleRate);
}

void OrvekAudioUnit::deallocateRenderResources() {
    storage.reset();
    au::AudioUnit::deallocateRenderResources();
}

au::RenderBlock OrvekAudioUnit::internalRenderBlock() {
    return [unit = weak_from_this()](au::RenderActionFlags& flags, const au::TimeStamp& timestamp,
                                     std::uint32_t frameCount, std::int64_t outputBusNumber, au::BufferList output,
                                     const au::RenderEvent* events, const au::PullInputBlock&) -> au::Status {
        // The strong reference lasts for the whole call, so the unit cannot be destroyed in the
        // middle of a render.
        const std::shared_ptr<OrvekAudioUnit> strong = unit.lock();
        if (strong == nullptr) return au::status::uninitialized;
        return strong->render(flags, timestamp, frameCount, outputBusNumber, output, events);
    };
}

au::Status OrvekAudioUnit::render(au::RenderActionFlags& flags, const au::TimeStamp& timestamp,
                                  std::uint32_t frameCount, std::int64_t outputBusNumber, au::BufferList output,
                                  const au::RenderEvent* events) {
    RenderStorage* const s = storage.get();
    if (s == nullptr) return au::status::uninitialized;
    if (outputBusNumber != 0) return au::status::invalidElement;
    if (frameCount > s->capacity) return au::status::tooManyFramesToProcess;
    // An empty request succeeds without reaching the engine and leaves the flags and buffers
    // untouched.
    if (frameCount == 0) return au::status::ok;

    const RenderStorage::HostTiming timing = s->hostTiming();
    const std::uint32_t eventCount = s->collectEvents(events, timestamp.sampleTime, frameCount);
    OrvekEngine* const engine = instrument->pointer;

    // Two mono buffers: the engine writes straight into the host's memory. A null data pointer is
    // replaced by the unit's own channel buffer, whose contents last only until a later render
    // overwrites them.
    if (output.size() == 2 && output[0].channelCount == 1 && output[1].channelCount == 1) {
        float* const left = output[0].data != nullptr ? static_cast<float*>(output[0].data) : s->left.get();
        float* const right = output[1].data != nullptr ? static_cast<float*>(output[1].data) : s->right.get();
        orvek_render(engine, left, right, frameCount, s->events.get(), eventCount, timing.beatPosition, timing.tempo,
                     timing.transport);
        output[0].data = left;
        output[1].data = right;
        output[0].byteSize = output[1].byteSize = frameCount * static_cast<std::uint32_t>(sizeof(float));
    } else if (output.size() == 1 && output[0].channelCount == 2) {
        // One interleaved buffer: the engine only writes separate channels, so it renders into the
        // scratch pair first. Frame 3 then lands in target[6] and target[7].
        float* const left = s->left.get();
        float* const right = s->right.get();
        orvek_render(engine, left, right, frameCount, s->events.get(), eventCount, timing.beatPosition, timing.tempo,
                     timing.transport);
        float* const target = output[0].data != nullptr ? static_cast<float*>(output[0].data) : s->interleaved.get();
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            target[2 * frame] = left[frame];
            target[2 * frame + 1] = right[frame];
        }
        output[0].data = target;
        output[0].byteSize = frameCount * 2 * static_cast<std::uint32_t>(sizeof(float));
    } else {
        return au::status::formatNotSupported;
    }
    // Cleared after every successful render, whatever the engine produced, so the host does not
    // skip the buffer as silent.
    flags &= ~au::renderAction::outputIsSilence;
    return au::status::ok;
}
