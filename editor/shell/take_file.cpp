/*
 * Loads and stores a document as plain bytes, without looking at their format.
 */
#include "editor/shell/take_file.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"

std::vector<orvek::ui::FileType> OrvekTakeFile::contentTypes() {
    return {orvek::ui::FileType::midi(), orvek::ui::FileType::json(), OrvekFileTypes::orvekProject(),
            OrvekFileTypes::orvekTake()};
}

OrvekTakeFile OrvekTakeFile::read(const std::filesystem::path& path) {
    const platform::FileDescriptor file = platform::openNoFollow(path);
    // The status comes from the open descriptor, not the path, so the check and the read concern
    // the same file. Its size also caps the read.
    const platform::FileStatus status = platform::fileStatus(file);
    if (!status.isRegularFile) throw platform::FileError::fileReadCorruptFile();
    return OrvekTakeFile{platform::readUpTo(file, static_cast<std::size_t>(status.size))};
}

void OrvekTakeFile::write(const std::filesystem::path& path) const { platform::writeFileAtomically(path, bytes); }
