// How the host's time:Position fields become the beat, tempo and transport the audio unit asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lv2/host_clock.h"

using orvek::lv2::HostClock;
using orvek::lv2::HostPosition;

namespace {

TEST(HostClock, AnswersNothingBeforeTheHostsFirstPosition) {
    HostClock clock;
    // No answer would hold these values, so the checks below also show that a refused query leaves
    // tempo and flags unwritten.
    double tempo = -1, beat = -1;
    platform::au::TransportStateFlags flags = 99;
    EXPECT_FALSE(clock.musicalContext(&tempo, &beat));
    EXPECT_FALSE(clock.transportState(&flags));
    EXPECT_EQ(tempo, -1);
    EXPECT_EQ(flags, 99u);
}

TEST(HostClock, TakesTheBeatFromWhicheverFieldsTheHostSent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first case sends both forms: time:beat gives 9.5 where bar and metre would give 1 * 4 +
    // 1 = 5, so it shows which one wins. In the second the beat is 2 * 3 + 1.5 = 7.5.
    const struct {
        const char* name;
        HostPosition position;
        double beat;
    } cases[] = {
        {"time:beat", {.beat = 9.5, .bar = 1, .barBeat = 1, .beatsPerBar = 4}, 9.5},
        {"bar, beat in the bar and metre", {.bar = 2, .barBeat = 1.5, .beatsPerBar = 3}, 7.5},
        {"a bar without its metre keeps the beat", {.bar = 2, .barBeat = 1.5}, 4},
        {"a beat that is not finite keeps it", {.beat = nan}, 4},
    };
    for (const auto& c : cases) {
        HostClock clock;
        // The 4 is the beat that a case without a usable position has to keep.
        clock.apply(HostPosition{.beat = 4});
        clock.apply(c.position);
        EXPECT_EQ(clock.beat(), c.beat) << c.name;
    }
}

TEST(HostClock, RollsOnAtTheHostsTempoAndSpeedOnlyWhileMoving) {
    HostClock clock;
    clock.apply(HostPosition{.beatsPerMinute = 90, .speed = 0, .beat = 2});
    // A full second passes at speed 0; a clock that ignored the speed would stand at 3.5
    // afterwards.
    clock.advance(48000, 48000);
    platform::au::TransportStateFlags flags = 99;
    double tempo = 0, beat = 0;
    ASSERT_TRUE(clock.transportState(&flags));
    EXPECT_EQ(flags, 0u); // stopped
    ASSERT_TRUE(clock.musicalContext(&tempo, &beat));
    EXPECT_EQ(tempo, 90);
    EXPECT_EQ(beat, 2);

    // Only the speed is sent, so tempo 90 and beat 2 have to survive from the first position: 2 +
    // 0.5 * 1.5 = 2.75.
    clock.apply(HostPosition{.speed = 1});
    clock.advance(24000, 48000); // half a second at 90 BPM
    EXPECT_DOUBLE_EQ(clock.beat(), 2.75);
    ASSERT_TRUE(clock.transportState(&flags));
    EXPECT_EQ(flags, platform::au::transportState::moving);

    // At 90 BPM and double speed the half second adds 0.5 * 1.5 * 2 = 1.5 beats to 2.75.
    clock.apply(HostPosition{.beatsPerMinute = 0, .speed = 2}); // a tempo of 0 is ignored
    clock.advance(24000, 48000);
    EXPECT_DOUBLE_EQ(clock.beat(), 4.25);
}

} // namespace
