/*
 * Loads and saves an audio unit's state as a property-list file, reporting failures as HostError
 * with the path in the message. Reading checks the size before it takes the whole file into memory
 * and decodes it; writing encodes the state in memory and hands the bytes to an atomic write.
 */
#include "host/host_state_file.h"

#include <fstream>
#include <iterator>
#include <string>

#include "host/host_error.h"
#include "platform/foundation/atomic_file.h"

namespace orvek::host {

namespace {

// The limit is inclusive: a file of exactly 67108864 bytes is still read.
constexpr std::uintmax_t maximumStateBytes = 64 << 20;

std::string quotedPath(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

} // namespace

platform::plist::Dictionary readHostStateFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw HostError("cannot read the host state " + quotedPath(path) + ": " + error.message() + ".");
    if (size > maximumStateBytes) throw HostError("the host state " + quotedPath(path) + " is too large.");
    std::ifstream in(path, std::ios::binary);
    const platform::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open leaves the stream failed and the bytes empty, so it is reported
    // here and not as a bad property list.
    if (!in.good() && !in.eof()) throw HostError("cannot read the host state " + quotedPath(path) + ".");
    try {
        platform::plist::Value state = platform::plist::decode(bytes);
        // A root of another type gives a null pointer and falls through to the same error as bytes
        // that do not decode.
        if (platform::plist::Dictionary* dictionary = state.dictionary()) return std::move(*dictionary);
    } catch (const platform::PropertyListError&) {
    }
    throw HostError(quotedPath(path) + " is not a saved host state (a property-list dictionary).");
}

void writeHostStateFile(const std::filesystem::path& path, const OrvekAudioUnit& unit) {
    // A unit that returns no state is saved as an empty dictionary.
    const platform::plist::Dictionary state = unit.fullState().value_or(platform::plist::Dictionary{});
    try {
        platform::writeFileAtomically(
            path, platform::plist::encode(platform::plist::Value(state), platform::plist::Format::binary));
    } catch (const platform::Error& failure) {
        throw HostError("cannot write the host state " + quotedPath(path) + ": " + failure.description());
    }
}

} // namespace orvek::host
