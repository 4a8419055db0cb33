// The audio unit's full state in a file, as a host keeps it in its project.
#pragma once

#include <filesystem>

#include "audiounit/orvek_audio_unit.h"
#include "platform/foundation/property_list.h"

namespace orvek::host {

// A binary or XML property-list dictionary of at most 64 MiB; HostError otherwise.
platform::plist::Dictionary readHostStateFile(const std::filesystem::path& path);

// The unit's full state as a binary property list, written atomically; HostError on failure.
void writeHostStateFile(const std::filesystem::path& path, const OrvekAudioUnit& unit);

} // namespace orvek::host
