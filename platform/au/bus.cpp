/*
 * Ties a bus to the audio unit of its array, which can then veto format changes. BusArray sets
 * owner_ when built and clears it when destroyed.
 */
#include "platform/au/bus.h"

#include "platform/au/audio_unit.h"
#include "platform/au/status.h"

namespace platform::au {

Bus::Bus(const AudioFormat& format) : format_(format) {
    if (!format.isValid()) throw Error(status::formatNotSupported, "The bus format is not valid.");
}

void Bus::setFormat(const AudioFormat& format) {
    if (!format.isValid() || (owner_ != nullptr && !owner_->shouldChangeToFormat(format, *this))) {
        throw Error(status::formatNotSupported, "The audio unit does not support this format on the bus.");
    }
    format_ = format;
}

BusArray::BusArray(AudioUnit& owner, BusType type, std::vector<std::shared_ptr<Bus>> busses)
    : owner_(owner), type_(type), busses_(std::move(busses)) {
    // The checks come before the first attachment: a throwing constructor runs no destructor, so a
    // bus attached early would keep its owner.
    for (const std::shared_ptr<Bus>& bus : busses_) {
        if (bus == nullptr || bus->owner_ != nullptr) {
            throw Error(status::invalidParameter, "A bus can belong to only one bus array.");
        }
    }
    for (const std::shared_ptr<Bus>& bus : busses_) bus->owner_ = &owner_;
}

BusArray::~BusArray() {
    // Other holders of the shared pointer can keep a bus longer than the array.
    for (const std::shared_ptr<Bus>& bus : busses_) bus->owner_ = nullptr;
}

} // namespace platform::au
