// The audio unit against the real engine: declaration, format negotiation, the render block's
// checks and buffer layouts, host timing and MIDI reaching the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audiounit/orvek_audio_unit.h"

namespace au = platform::au;

namespace {

// Far above any level the engine should render and exact as a float, so a peak can be compared
// with it by plain equality to show that a buffer was left alone.
constexpr float sentinel = 12345.0f;

// The range is half open and `end` is cut to the size, so the default reads to the end. An empty
// range gives 0.
float peakOf(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX) {
    float peak = 0;
    for (std::size_t i = begin; i < std::min(end, samples.size()); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// An allocated unit and a way to call its render block.
struct Rendering {
    // `unit` already exists when this body runs, because its member initialiser comes first.
    // Format and capacity are both set here, ahead of `allocate`, since the unit refuses a format
    // change while its render resources are allocated.
    explicit Rendering(std::uint32_t capacity = 512, bool interleaved = false) {
        if (interleaved) {
            au::AudioFormat format = unit->output->format();
            format.interleaved = true;
            unit->output->setFormat(format);
        }
        unit->setMaximumFramesToRender(capacity);
    }

    // Takes the block anew after each allocation, replacing one that `call` may have fetched
    // earlier.
    void allocate() {
        unit->allocateRenderResources();
        block = unit->internalRenderBlock();
    }

    // Fetches a block only when none is held, so a test can call before allocation, and keeps
    // using the same block after deallocation. `flags` is passed on as the last call left it; a
    // test that looks at it resets it first. The list refers to the caller's buffers, where the
    // sizes and pointers set by the render can be read afterwards.
    au::Status call(std::uint32_t frames, au::BufferList buffers, std::int64_t bus = 0,
                    const au::RenderEvent* events = nullptr, double sampleTime = 0) {
        if (!block) block = unit->internalRenderBlock();
        return block(flags, au::TimeStamp{sampleTime}, frames, bus, buffers, events, au::PullInputBlock());
    }

    // Renders `frames` in buffers of `bufferSize` into two mono host buffers.
    std::pair<std::vector<float>, std::vector<float>> renderMono(std::uint32_t frames, std::uint32_t bufferSize) {
        std::vector<float> left(frames, sentinel), right(frames, sentinel);
        // `done` is also the sample time, so the buffers follow each other without a gap and each
        // call of this method starts again at 0. The last buffer takes the remainder: 96000 frames
        // in buffers of 37 are 2594 full ones and one of 22.
        for (std::uint32_t done = 0; done < frames; done += bufferSize) {
            const std::uint32_t count = std::min(bufferSize, frames - done);
            au::AudioBuffer buffers[2] = {{1, count * 4, left.data() + done}, {1, count * 4, right.data() + done}};
            EXPECT_EQ(call(count, buffers, 0, nullptr, done), au::status::ok);
        }
        return {left, right};
    }

    OrvekEngine* engine() { return unit->instrument->pointer; }

    std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create();
    au::RenderBlock block;
    // Starts with the silence bit set, so a render that clears it can be told from a call that
    // leaves it alone.
    au::RenderActionFlags flags = au::renderAction::outputIsSilence;
};

TEST(OrvekAudioUnit, DeclaresOneStereoOutputAndNoInputs) {
    const std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create();
    EXPECT_EQ(unit->componentDescription(), OrvekAudioUnit::description());
    EXPECT_EQ(unit->componentDescription().componentType, au::componentType::instrument);
    ASSERT_NE(unit->instrument, nullptr);
    EXPECT_NE(unit->instrument->pointer, nullptr);
    EXPECT_EQ(unit->inputBusses().count(), 0u);
    EXPECT_EQ(unit->inputBusses().busType(), au::BusType::input);
    ASSERT_EQ(unit->outputBusses().count(), 1u);
    EXPECT_EQ(unit->outputBusses().busType(), au::BusType::output);
    EXPECT_EQ(unit->outputBusses().bus(0), unit->output);
    EXPECT_EQ(unit->output->format(), au::AudioFormat::standard(44100, 2));
    EXPECT_FALSE(unit->output->format().interleaved);
    // A pair of input and output channel counts: no inputs, two outputs.
    EXPECT_EQ(unit->channelCapabilities(), (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(unit->virtualMIDICableCount(), 1);
    EXPECT_FALSE(unit->renderResourcesAllocated());
}

// `create` must throw `au::Error` itself; another exception type would pass the handler and fail
// the test.
TEST(OrvekAudioUnit, ErrorsOfTheBaseInitialiserReachTheCaller) {
    try {
        OrvekAudioUnit::create(au::ComponentDescription{});
        FAIL() << "an empty description was accepted";
    } catch (const au::Error& error) {
        EXPECT_EQ(error.code(), au::status::invalidParameter);
    }
}

TEST(OrvekAudioUnit, AcceptsOnlyStereoFloatOnTheOutputBeforeAllocation) {
    struct Case {
        const char* name;
        au::AudioFormat format;
        bool accepted;
    };
    const Case cases[] = {
        {"stereo float", {48000, 2, au::CommonFormat::float32, false}, true},
        {"stereo float interleaved", {96000, 2, au::CommonFormat::float32, true}, true},
        {"mono", {48000, 1, au::CommonFormat::float32, false}, false},
        {"four channels", {48000, 4, au::CommonFormat::float32, false}, false},
        {"64-bit floats", {48000, 2, au::CommonFormat::float64, false}, false},
        {"16-bit integers", {48000, 2, au::CommonFormat::int16, true}, false},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create();
        // The answer depends on three things, varied one at a time below: the format, the bus it
        // is asked for and whether resources are allocated. Even a stereo float format is refused
        // on a foreign bus or while allocated, and deallocating brings the first answer back.
        EXPECT_EQ(unit->shouldChangeToFormat(c.format, *unit->output), c.accepted) << c.name;
        const au::Bus foreign(au::AudioFormat::standard(44100, 2));
        EXPECT_FALSE(unit->shouldChangeToFormat(c.format, foreign)) << c.name << " on another bus";
        unit->allocateRenderResources();
        EXPECT_FALSE(unit->shouldChangeToFormat(c.format, *unit->output)) << c.name << " after allocation";
        unit->deallocateRenderResources();
        EXPECT_EQ(unit->shouldChangeToFormat(c.format, *unit->output), c.accepted) << c.name << " deallocated";
    }

    // Through the bus, as a host sets it.
    const std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create();
    // A refused format throws and leaves the old one in place, here the default 44100 Hz stereo.
    EXPECT_THROW(unit->output->setFormat(au::AudioFormat::standard(48000, 1)), au::Error);
    EXPECT_EQ(unit->output->format(), au::AudioFormat::standard(44100, 2));
    unit->output->setFormat(au::AudioFormat::standard(48000, 2));
    EXPECT_EQ(unit->output->format().sampleRate, 48000);
}

// The expected order is allocation, bus, frame count, the early return for 0 frames, then the
// buffer layout. Calls that break two rules at once show which check comes first: 257 frames on
// bus 1 report the bus, although 257 is also above the capacity of 256.
TEST(OrvekAudioUnit, RenderBlockChecksTheCallInOrder) {
    Rendering r(256);
    std::vector<float> left(300, sentinel), right(300, sentinel);
    // The byte sizes start at 0, so a call that fills them in can be noticed.
    au::AudioBuffer buffers[2] = {{1, 0, left.data()}, {1, 0, right.data()}};

    EXPECT_EQ(r.call(64, buffers), au::status::uninitialized) << "before allocation";
    r.allocate();
    EXPECT_EQ(r.call(64, buffers, 1), au::status::invalidElement);
    EXPECT_EQ(r.call(64, buffers, -1), au::status::invalidElement);
    EXPECT_EQ(r.call(257, buffers, 1), au::status::invalidElement) << "the bus is checked before the size";
    EXPECT_EQ(r.call(257, buffers), au::status::tooManyFramesToProcess);
    EXPECT_EQ(r.call(0, buffers), au::status::ok);
    // The same empty list is refused when 64 frames are asked for, so the frame count has to be
    // looked at before the layout.
    EXPECT_EQ(r.call(0, au::BufferList()), au::status::ok) << "0 frames succeed whatever the layout";
    EXPECT_EQ(r.flags, au::renderAction::outputIsSilence) << "failed and empty calls leave the flags alone";
    EXPECT_EQ(buffers[0].byteSize, 0u);
    EXPECT_EQ(peakOf(left), sentinel) << "nothing was written";

    // Exactly the capacity is still allowed. The engine was not started, yet a successful render
    // clears the silence bit.
    EXPECT_EQ(r.call(256, buffers), au::status::ok);
    EXPECT_EQ(r.flags, 0u);
    r.unit->deallocateRenderResources();
    // Still the block taken at allocation: it has to notice the deallocation by itself.
    EXPECT_EQ(r.call(64, buffers), au::status::uninitialized) << "after deallocation";
}

// A refused layout must leave everything of the host's untouched: the flags, each buffer's size
// and pointer, and the samples.
TEST(OrvekAudioUnit, RefusesOtherBufferLayouts) {
    Rendering r(64);
    r.allocate();
    struct Case {
        const char* name;
        std::vector<std::uint32_t> channels;
    };
    const Case cases[] = {
        {"no buffers", {}},        {"one mono buffer", {1}},      {"three mono buffers", {1, 1, 1}},
        {"two stereo buffers", {2, 2}}, {"mono and stereo", {1, 2}}, {"one buffer of four channels", {4}},
        {"one buffer of no channels", {0}},
    };
    for (const Case& c : cases) {
        // Room for 64 frames of four interleaved channels, the widest buffer in the table. The 77
        // below is an arbitrary size that a render of 64 floats would not produce.
        std::vector<std::vector<float>> memory(c.channels.size(), std::vector<float>(64 * 4, sentinel));
        std::vector<au::AudioBuffer> buffers;
        for (std::size_t i = 0; i < c.channels.size(); ++i) buffers.push_back({c.channels[i], 77, memory[i].data()});
        r.flags = au::renderAction::outputIsSilence;
        EXPECT_EQ(r.call(64, buffers), au::status::formatNotSupported) << c.name;
        EXPECT_EQ(r.flags, au::renderAction::outputIsSilence) << c.name;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            EXPECT_EQ(buffers[i].byteSize, 77u) << c.name;
            EXPECT_EQ(buffers[i].data, memory[i].data()) << c.name;
            EXPECT_EQ(peakOf(memory[i]), sentinel) << c.name;
        }
    }
}

// Both layouts, with host memory and without, give the same audio with the right sizes.
TEST(OrvekAudioUnit, RendersBothLayoutsWithAndWithoutHostMemory) {
    constexpr std::uint32_t frames = 480;
    struct Result {
        std::vector<float> left, right;
    };
    // Builds a new unit for each combination and renders four buffers of 480 frames from sample
    // time 0, so the results differ only if layout or memory affects the audio.
    const auto render = [&](bool interleaved, bool hostMemory) {
        Rendering r(frames, interleaved);
        OrvekMix mix = orvek_workspace(r.engine()).mix;
        mix.voices[4 * 0 + 1] = 0.7f; // the kick panned right, so a channel swap would show
        orvek_set_mix(r.engine(), &mix);
        orvek_set_playing(r.engine(), 1);
        r.allocate();
        // One block of 960 floats serves both layouts: whole for the interleaved buffer, or as two
        // halves of 480 for the mono pair.
        std::vector<float> memory(2 * frames, sentinel);
        Result result;
        for (int buffer = 0; buffer < 4; ++buffer) {
            // Rebuilt for each render, so a null pointer is offered every time instead of the
            // memory the unit filled in last time.
            au::AudioBuffer buffers[2];
            au::BufferList list;
            if (interleaved) {
                // With a null pointer the unit has to supply the memory and store its address in
                // the buffer, which is why the samples are later read through `buffers` and not
                // through `memory`.
                buffers[0] = {2, 0, hostMemory ? memory.data() : nullptr};
                list = au::BufferList(buffers, 1);
            } else {
                buffers[0] = {1, 0, hostMemory ? memory.data() : nullptr};
                buffers[1] = {1, 0, hostMemory ? memory.data() + frames : nullptr};
                list = au::BufferList(buffers, 2);
            }
            r.flags = au::renderAction::outputIsSilence;
            EXPECT_EQ(r.call(frames, list, 0, nullptr, buffer * frames), au::status::ok);
            EXPECT_EQ(r.flags & au::renderAction::outputIsSilence, 0u);
            if (interleaved) {
                // Two 4-byte floats per frame, 3840 bytes in all; each mono buffer below holds
                // half of that, 1920.
                EXPECT_EQ(buffers[0].byteSize, frames * 8);
                EXPECT_NE(buffers[0].data, nullptr);
                if (hostMemory) {
                    EXPECT_EQ(buffers[0].data, memory.data());
                }
                const float* samples = static_cast<const float*>(buffers[0].data);
                for (std::uint32_t i = 0; i < frames; ++i) {
                    // Split into channels at once, as the next render reuses the memory and all
                    // layouts are compared as separate left and right.
                    result.left.push_back(samples[2 * i]);
                    result.right.push_back(samples[2 * i + 1]);
                }
            } else {
                for (int c = 0; c < 2; ++c) {
                    EXPECT_EQ(buffers[c].byteSize, frames * 4);
                    EXPECT_NE(buffers[c].data, nullptr);
                    if (hostMemory) {
                        EXPECT_EQ(buffers[c].data, memory.data() + c * frames);
                    }
                }
                EXPECT_NE(buffers[0].data, buffers[1].data);
                const float* left = static_cast<const float*>(buffers[0].data);
                const float* right = static_cast<const float*>(buffers[1].data);
                result.left.insert(result.left.end(), left, left + frames);
                result.right.insert(result.right.end(), right, right + frames);
            }
        }
        return result;
    };
    const Result reference = render(false, true);
    EXPECT_GT(peakOf(reference.left), 0.05f) << "the default groove plays";
    // With equal channels the comparisons below would pass even if left and right were swapped.
    EXPECT_NE(reference.left, reference.right);
    for (const auto& [interleaved, hostMemory] : {std::pair{false, false}, {true, true}, {true, false}}) {
        const Result result = render(interleaved, hostMemory);
        // Exact float equality: the layout may only change where samples are stored, not how they
        // are computed.
        EXPECT_EQ(result.left, reference.left) << "interleaved " << interleaved << ", host memory " << hostMemory;
        EXPECT_EQ(result.right, reference.right) << "interleaved " << interleaved << ", host memory " << hostMemory;
    }
}

// With the engine's own clock the audio does not depend on how the host slices it.
TEST(OrvekAudioUnit, InternalClockAudioIsTheSameForAnyBufferSize) {
    // Two seconds at the 48000 Hz set below.
    constexpr std::uint32_t frames = 48000 * 2;
    std::vector<std::pair<std::vector<float>, std::vector<float>>> renders;
    // The size is also the unit's capacity, so each render fills its buffers to the limit, apart
    // from a shorter last one. Single frames come first and are the reference for the others.
    for (const std::uint32_t bufferSize : {1u, 37u, 4096u}) {
        Rendering r(bufferSize);
        r.unit->output->setFormat(au::AudioFormat::standard(48000, 2));
        orvek_set_playing(r.engine(), 1);
        r.allocate();
        renders.push_back(r.renderMono(frames, bufferSize));
    }
    EXPECT_GT(peakOf(renders[0].first), 0.05f);
    for (std::size_t i = 1; i < renders.size(); ++i) {
        EXPECT_TRUE(renders[i].first == renders[0].first) << "left, render " << i;
        EXPECT_TRUE(renders[i].second == renders[0].second) << "right, render " << i;
    }
}

// The transport passed to the engine shows in which clock runs: a host-following engine that is
// playing runs its own clock when the host gives no transport (0), stays silent when the host is
// stopped (1), and follows the host's beat and tempo when it moves (2).
TEST(OrvekAudioUnit, HostTimingReachesTheEngine) {
    struct Case {
        const char* name;
        bool musicalContext, transport, transportAnswers, moving;
        // A running tempo of 0 means that the host's tempo is not being followed, so it is
        // expected in every case but the moving host. A playhead of 0 is the engine's own clock at
        // its first step, and -1 is no step at all.
        std::int32_t playhead, runningTempo;
    };
    const Case cases[] = {
        {"moving host", true, true, true, true, 10, 133},
        {"stopped host", true, true, true, false, -1, 0},
        {"only a musical context", true, false, true, true, 0, 0},
        {"only a transport", false, true, true, true, 0, 0},
        {"transport answers false", true, true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        Rendering r(256);
        orvek_set_host_sync(r.engine(), 1);
        orvek_set_playing(r.engine(), 1);
        if (c.musicalContext) {
            // Four steps to a beat put beat 2.5 on step 2.5 * 4 = 10. At 133 beats per minute and
            // 44100 Hz a step lasts about 4970 frames, so the 64 frames rendered here stay inside
            // it.
            r.unit->setMusicalContextBlock([](double* tempo, double*, std::int64_t*, double* beat, std::int64_t*,
                                              double*) {
                *tempo = 133;
                *beat = 2.5; // step 10
                return true;
            });
        }
        if (c.transport) {
            r.unit->setTransportStateBlock([c](au::TransportStateFlags* flags, double*, double*, double*) {
                *flags = c.moving ? au::transportState::moving : 0;
                // When this is false the flags written above must not count: the case expects the
                // same result as a host without a transport block.
                return c.transportAnswers;
            });
        }
        r.allocate();
        r.renderMono(64, 64);
        EXPECT_EQ(orvek_playhead(r.engine()), c.playhead) << c.name;
        EXPECT_EQ(orvek_running_tempo(r.engine()), c.runningTempo) << c.name;
    }
}

// The render block uses the host blocks that were set when resources were allocated. Setting them
// later has no effect until the unit is deallocated and allocated again, so a host has to install
// them first.
TEST(OrvekAudioUnit, HostBlocksAreTakenAtAllocation) {
    Rendering r(256);
    orvek_set_host_sync(r.engine(), 1);
    r.allocate();
    r.unit->setMusicalContextBlock([](double* tempo, double*, std::int64_t*, double* beat, std::int64_t*, double*) {
        *tempo = 90;
        *beat = 0;
        return true;
    });
    r.unit->setTransportStateBlock([](au::TransportStateFlags* flags, double*, double*, double*) {
        *flags = au::transportState::moving;
        return true;
    });
    // The host already reports a moving transport at tempo 90, but the allocation above came
    // before both blocks.
    r.renderMono(64, 64);
    EXPECT_EQ(orvek_running_tempo(r.engine()), 0) << "blocks set after allocation wait for the next one";
    // Allocating again picks the blocks up, and `allocate` also fetches a new render block for the
    // second render.
    r.unit->deallocateRenderResources();
    r.allocate();
    r.renderMono(64, 64);
    EXPECT_EQ(orvek_running_tempo(r.engine()), 90);
}

TEST(OrvekAudioUnit, MidiEventsSoundAtTheirFrames) {
    Rendering r(512);
    r.allocate();
    r.renderMono(512, 512); // start at sample time 0
    au::RenderEvent kick;
    // Event times are absolute sample times, not offsets: the buffer starts at 512, so 812 falls
    // on its frame 300.
    kick.sampleTime = 512 + 300;
    kick.length = 3;
    // The three bytes of a note-on for channel 1: status, note and velocity.
    kick.data[0] = 0x90;
    kick.data[1] = 36; // drum lane 0
    kick.data[2] = 127;
    std::vector<float> left(512), right(512);
    au::AudioBuffer buffers[2] = {{1, 0, left.data()}, {1, 0, right.data()}};
    ASSERT_EQ(r.call(512, buffers, 0, &kick, 512), au::status::ok);
    // The engine is not playing, so the note is the only source of sound and the frames before it
    // must be exactly 0. A note started at the head of the buffer would fail here.
    EXPECT_EQ(peakOf(left, 0, 300), 0.0f);
    EXPECT_GT(peakOf(left, 300), 0.01f);
}

// The unit shares its engine through `instrument`, so a copy of that pointer keeps the engine
// alive. The render block is different: holding a copy of it must not keep the unit alive.
TEST(OrvekAudioUnit, EngineOutlivesTheUnitWhileAnotherOwnerHoldsIt) {
    std::shared_ptr<OrvekEngineHandle> handle;
    au::RenderBlock block;
    {
        // The inner scope destroys the unit, while the handle and the block copied out of it live
        // on.
        Rendering r(64);
        r.allocate();
        handle = r.unit->instrument;
        block = r.block;
    }
    // Writing and reading back the tempo shows that the engine still works after its unit is gone.
    orvek_set_tempo(handle->pointer, 99);
    EXPECT_EQ(orvek_state(handle->pointer).tempo, 99u);

    au::RenderActionFlags flags = 0;
    std::vector<float> left(64), right(64);
    au::AudioBuffer buffers[2] = {{1, 0, left.data()}, {1, 0, right.data()}};
    // Bus, size and layout are all valid here, so the status can only come from the missing unit.
    EXPECT_EQ(block(flags, {}, 64, 0, buffers, nullptr, {}), au::status::uninitialized)
        << "a block that outlives its unit renders nothing";
}

} // namespace
