/*
 * Reads a file's birth time with statx and converts it to a system clock time point.
 */
#include "platform/foundation/creation_date.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<Date> creationDate(const std::filesystem::path& path) {
    struct statx status {};
    // statx can succeed without a birth time, so the returned mask decides too.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
        (status.stx_mask & STATX_BTIME) == 0) {
        return std::nullopt;
    }
    const auto sinceEpoch = std::chrono::seconds(status.stx_btime.tv_sec) +
                            std::chrono::nanoseconds(status.stx_btime.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(sinceEpoch));
}

} // namespace platform
