// Stand-ins for the slice audition's player and audio start, for the slice tests.
#pragma once

#include <memory>
#include <utility>

#include "editor/samples/slice_audition.h"
#include "platform/foundation/bytes.h"
#include "platform/runtime/task.h"

namespace slice_testing {

using platform::runtime::Task;

// What a stand-in player was given and told; the test moves its clock and ends it.
struct PlayerLog {
    platform::Bytes wav;
    bool prepares = true;
    bool starts = true;
    bool playing = false;
    double time = 0;
    int stops = 0;
};

class StandInPlayer final : public OrvekSliceAudition::Player {
public:
    explicit StandInPlayer(std::shared_ptr<PlayerLog> log) : log(std::move(log)) {}
    bool prepareToPlay() override { return log->prepares; }
    bool play() override { return log->playing = log->starts; }
    void stop() override {
        log->playing = false;
        ++log->stops;
    }
    bool isPlaying() const override { return log->playing; }
    double currentTime() const override { return log->time; }

private:
    std::shared_ptr<PlayerLog> log;
};

inline Task<bool> answer(std::shared_ptr<int> asked, bool runs) {
    ++*asked;
    co_return runs;
}

} // namespace slice_testing
