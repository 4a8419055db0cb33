// The file document every file exporter of the editor writes: one block of bytes, and the
// document types of projects and takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/ui/presentation_types.h"

namespace OrvekFileTypes {
// A project package (a plain project is JSON).
inline orvek::ui::FileType orvekProject() { return {"com.orvek.sample-project", {"orvekproject"}}; }
// A take package (a plain take is MIDI).
inline orvek::ui::FileType orvekTake() { return {"com.orvek.sample-take", {"orvektake"}}; }
} // namespace OrvekFileTypes

struct OrvekTakeFile {
    std::vector<std::uint8_t> bytes;
    bool operator==(const OrvekTakeFile&) const = default;

    // MIDI, JSON, project package, take package: what it reads and writes, in this order.
    static std::vector<orvek::ui::FileType> contentTypes();

    // The regular file's contents. Throws FileError fileReadCorruptFile for anything else at
    // `path` (a folder, a device), PosixError when it cannot be opened or read.
    static OrvekTakeFile read(const std::filesystem::path& path);
    // One regular file holding the bytes, written atomically. Throws the writer's errors.
    void write(const std::filesystem::path& path) const;
};
