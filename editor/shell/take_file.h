// The file document every file exporter of the editor writes: one block of bytes, and the
// document types of projects and takes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/presentation_types.h"

struct OrvekTakeFile {
    std::vector<std::uint8_t> bytes;
    bool operator==(const OrvekTakeFile&) const = default;
};

namespace OrvekFileTypes {
// A project package.
inline orvek::ui::FileType orvekProject() { return {"com.orvek.sample-project", {"orvekproject"}}; }
// A take package.
inline orvek::ui::FileType orvekTake() { return {"com.orvek.sample-take", {"orvektake"}}; }
} // namespace OrvekFileTypes
