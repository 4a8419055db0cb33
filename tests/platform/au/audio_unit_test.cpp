/*
 * Checks the audio unit base class with its buses and bus arrays: construction, the allocated
 * state, format changes and bus ownership. A bus placed in an array gets the array's unit as
 * owner, and setFormat then asks that unit for permission. Allocating render resources locks the
 * format and the maximum frame count until they are released. Refusals arrive as au::Error, which
 * codeOf turns into a status to compare.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/au/audio_unit.h"

namespace au = platform::au;

namespace {

constexpr au::ComponentDescription testDescription{au::componentType::instrument, au::fourCharCode("Test"),
                                                   au::fourCharCode("Tstr"), 0, 0};

// One output bus; refuses mono formats on top of the base class's rule.
class TestUnit : public au::AudioUnit {
public:
    // The arrays are emplaced in the body because they take this unit as owner and the output bus
    // as an element; by then the base class and the members are constructed.
    TestUnit() : au::AudioUnit(testDescription, au::InstantiationOptions::none) {
        inputs.emplace(*this, au::BusType::input);
        outputs.emplace(*this, au::BusType::output, std::vector<std::shared_ptr<au::Bus>>{output});
    }
    au::BusArray& inputBusses() override { return *inputs; }
    au::BusArray& outputBusses() override { return *outputs; }
    bool shouldChangeToFormat(const au::AudioFormat& format, const au::Bus& bus) override {
        return format.channelCount != 1 && au::AudioUnit::shouldChangeToFormat(format, bus);
    }
    au::RenderBlock internalRenderBlock() override { return {}; }

    std::shared_ptr<au::Bus> output = std::make_shared<au::Bus>(au::AudioFormat::standard(44100, 2));
    std::optional<au::BusArray> inputs;
    std::optional<au::BusArray> outputs;
};

// Runs the call and returns the code of a thrown au::Error, or ok if nothing was thrown. Other
// exceptions pass through and fail the test.
au::Status codeOf(auto&& call) {
    try {
        call();
    } catch (const au::Error& error) {
        return error.code();
    }
    return au::status::ok;
}

TEST(AudioUnitBase, RefusesADescriptionThatNamesNoComponent) {
    struct Unit : au::AudioUnit {
        using au::AudioUnit::AudioUnit;
        // Construction shouldn't ask for the buses. If it did, the thrown int would slip past
        // codeOf, which catches au::Error alone.
        au::BusArray& inputBusses() override { throw 0; }
        au::BusArray& outputBusses() override { throw 0; }
        au::RenderBlock internalRenderBlock() override { return {}; }
    };
    // A zero in the first or third field is enough for refusal, while the two trailing zeros are
    // fine, since testDescription has them too.
    for (auto description : {au::ComponentDescription{}, au::ComponentDescription{1, 1, 0, 0, 0},
                             au::ComponentDescription{0, 1, 1, 0, 0}}) {
        EXPECT_EQ(codeOf([&] { Unit unit(description, au::InstantiationOptions::none); }),
                  au::status::invalidParameter);
    }
    EXPECT_EQ(codeOf([] { Unit unit(testDescription, au::InstantiationOptions::none); }), au::status::ok);
}

TEST(AudioUnitBase, FourCharCodePutsTheFirstCharacterHighest) {
    // The letters are 4F, 72, 76 and 6B in ASCII, from the top byte down.
    EXPECT_EQ(au::fourCharCode("Orvk"), 0x4F72766Bu);
}

TEST(AudioUnitBase, AllocationFlagAndMaximumFrames) {
    TestUnit unit;
    EXPECT_FALSE(unit.renderResourcesAllocated());
    EXPECT_EQ(codeOf([&] { unit.setMaximumFramesToRender(0); }), au::status::invalidParameter);
    unit.setMaximumFramesToRender(4096);
    unit.allocateRenderResources();
    EXPECT_TRUE(unit.renderResourcesAllocated());
    // While resources are allocated the limit is frozen, and the refused call must leave 4096 in
    // place. Releasing them makes the same value acceptable.
    EXPECT_EQ(codeOf([&] { unit.setMaximumFramesToRender(512); }), au::status::cannotDoInCurrentContext);
    EXPECT_EQ(unit.maximumFramesToRender(), 4096u);
    unit.deallocateRenderResources();
    EXPECT_FALSE(unit.renderResourcesAllocated());
    unit.setMaximumFramesToRender(512);
    EXPECT_EQ(unit.maximumFramesToRender(), 512u);
}

TEST(AudioUnitBase, BusAsksItsOwnerBeforeChangingFormat) {
    TestUnit unit;
    au::Bus& bus = unit.outputBusses()[0];
    EXPECT_EQ(bus.ownerAudioUnit(), &unit);

    const au::AudioFormat stereo48k{48000, 2, au::CommonFormat::float32, true};
    bus.setFormat(stereo48k);
    EXPECT_EQ(bus.format(), stereo48k);

    // TestUnit's own rule refuses this one, because the format is mono.
    EXPECT_EQ(codeOf([&] { bus.setFormat(au::AudioFormat::standard(48000, 1)); }), au::status::formatNotSupported);
    unit.allocateRenderResources();
    // Stereo passes TestUnit's rule, and the bus began with this very format, so the refusal comes
    // from the base class while resources are allocated.
    EXPECT_EQ(codeOf([&] { bus.setFormat(au::AudioFormat::standard(44100, 2)); }), au::status::formatNotSupported);
    EXPECT_EQ(bus.format(), stereo48k) << "a refused format leaves the bus as it was";
}

TEST(AudioUnitBase, BusFormatsMustBeValid) {
    for (const au::AudioFormat format : {au::AudioFormat::standard(0, 2), au::AudioFormat::standard(-1, 2),
                                         au::AudioFormat::standard(44100, 0),
                                         au::AudioFormat::standard(std::numeric_limits<double>::quiet_NaN(), 2)}) {
        EXPECT_EQ(codeOf([&] { au::Bus bus(format); }), au::status::formatNotSupported);
        // This bus has no owner, so the refusal must come from the bus's own check and not from a
        // unit.
        au::Bus detached(au::AudioFormat::standard(44100, 2));
        EXPECT_EQ(codeOf([&] { detached.setFormat(format); }), au::status::formatNotSupported);
    }
}

TEST(AudioUnitBase, BusBelongsToOneArrayAndIsReleasedWithIt) {
    TestUnit unit;
    // The unit's own output array already holds this bus, and a bus can't join a second array,
    // even one with the same owner.
    EXPECT_EQ(codeOf([&] { au::BusArray second(unit, au::BusType::output, {unit.output}); }),
              au::status::invalidParameter);
    EXPECT_EQ(codeOf([&] { au::BusArray empty(unit, au::BusType::output, {nullptr}); }),
              au::status::invalidParameter);

    auto bus = std::make_shared<au::Bus>(au::AudioFormat::standard(44100, 2));
    {
        au::BusArray array(unit, au::BusType::output, {bus});
        EXPECT_EQ(array.busType(), au::BusType::output);
        EXPECT_EQ(array.count(), 1u);
        EXPECT_EQ(&array.ownerAudioUnit(), &unit);
        EXPECT_EQ(bus->ownerAudioUnit(), &unit);
    }
    // The array is gone but the shared pointer keeps the bus alive, so its link to the unit must
    // have been cleared. It then accepts a mono format that TestUnit would refuse.
    EXPECT_EQ(bus->ownerAudioUnit(), nullptr);
    bus->setFormat(au::AudioFormat::standard(96000, 1)); // no owner to ask
    EXPECT_EQ(bus->format().channelCount, 1u);
}

} // namespace
