// Busses of an audio unit and the arrays that attach them to it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/au/format.h"

namespace platform::au {

class AudioUnit;

enum class BusType { input, output };

// One bus with its stream format. Held by std::shared_ptr; belongs to at most one bus array.
class Bus {
public:
    // Throws Error (formatNotSupported) for an invalid format.
    explicit Bus(const AudioFormat& format);

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const AudioFormat& format() const { return format_; }

    // The owning audio unit is asked first (AudioUnit::shouldChangeToFormat); a bus in no array
    // takes any valid format. Throws Error (formatNotSupported) when refused; the format stays.
    void setFormat(const AudioFormat& format);

    // The audio unit of the array this bus is in, or null.
    AudioUnit* ownerAudioUnit() const { return owner_; }

private:
    friend class BusArray;
    AudioFormat format_;
    AudioUnit* owner_ = nullptr;
};

// The input or output busses of one audio unit. Owned by the audio unit; detaches its busses
// when destroyed.
class BusArray {
public:
    // Throws Error (invalidParameter) when a bus is null or already in an array.
    BusArray(AudioUnit& owner, BusType type, std::vector<std::shared_ptr<Bus>> busses = {});
    ~BusArray();

    BusArray(const BusArray&) = delete;
    BusArray& operator=(const BusArray&) = delete;

    BusType busType() const { return type_; }
    AudioUnit& ownerAudioUnit() const { return owner_; }
    std::size_t count() const { return busses_.size(); }
    Bus& operator[](std::size_t index) const { return *busses_.at(index); }
    const std::shared_ptr<Bus>& bus(std::size_t index) const { return busses_.at(index); }

private:
    AudioUnit& owner_;
    BusType type_;
    std::vector<std::shared_ptr<Bus>> busses_;
};

} // namespace platform::au
