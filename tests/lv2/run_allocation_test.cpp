// The plugin's run() must never touch the heap, with MIDI, time positions, long blocks split into
// render calls and more events than one call keeps. Sanitizers replace the allocation functions
// themselves, so this binary is built without them.
#include <gtest/gtest.h>

#include <vector>

#include "lv2/descriptor.h"
#include "lv2_test_host.h"
#include "support/heap_counter.h"

using orvek_test::HeapCounter;

namespace {

TEST(PluginRunAllocation, NoHeapUseWhileRunning) {
    ASSERT_TRUE(HeapCounter::active);
    // The host's bound is 256 frames but it runs 1024: each run() is four render calls.
    orvek_test::HostFeatures host(256);
    orvek_test::EventSequence events(host.urids);
    const LV2_Descriptor* descriptor = orvek::lv2::pluginDescriptor();
    LV2_Handle plugin = descriptor->instantiate(descriptor, 48000, "", host.features());
    ASSERT_NE(plugin, nullptr);
    std::vector<float> left(1024), right(1024);
    descriptor->connect_port(plugin, 0, events.data());
    descriptor->connect_port(plugin, 1, left.data());
    descriptor->connect_port(plugin, 2, right.data());
    descriptor->activate(plugin);

    HeapCounter::reset();
    float loudest = 0;
    for (int block = 0; block < 100; ++block) {
        events.clear();
        events.position(0, orvek_test::TestPosition{128, static_cast<double>(block), 0, 1});
        if (block % 3 == 0) {
            for (int i = 0; i < 3000; ++i) events.midi(i % 1024, i % 2 ? 0x90 : 0x81, 36 + i % 40, 100);
        }
        events.position(700, orvek_test::TestPosition{128, static_cast<double>(block), 2, 1});
        HeapCounter::Scope counted;
        descriptor->run(plugin, 1024);
        for (float sample : left) loudest = std::max(loudest, sample);
    }
    EXPECT_EQ(HeapCounter::calls(), 0);
    EXPECT_GT(loudest, 0.0f);
    descriptor->deactivate(plugin);
    descriptor->cleanup(plugin);
}

} // namespace
