/*
 * Saves takes as files in one folder and lists them again from their file names alone, without
 * opening them. Saving builds the name from a sanitised take name, a hyphen, the uppercase id and
 * an extension that tells a MIDI file from a package. Listing reverses this by counting 36
 * characters back from the end of the stem, so the two sides must keep the same layout. No index
 * is held in memory: each listing reads the folder afresh.
 */
#include "storage/live_take_library.h"

#include <algorithm>
#include <system_error>

#include "platform/foundation/application_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"
#include "platform/foundation/graphemes.h"
#include "storage/sample_package.h"
#include "storage/take_midi.h"

namespace {

constexpr std::size_t safeNameCharacters = 40;
constexpr std::size_t uuidCharacters = 36;

// Takes one grapheme cluster. A cluster of several bytes, such as an accented letter in UTF-8, is
// refused whole, so it becomes one underscore and not one per byte.
bool isSafeCharacter(std::string_view character) {
    if (character.size() != 1) {
        return false;
    }
    const char c = character.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ' ';
}

std::string lowercaseASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string joined(std::span<const std::string_view> characters) {
    std::string text;
    for (const std::string_view character : characters) {
        text += character;
    }
    return text;
}

// Passes the code on as an errno value, so listing errors have the same type as other POSIX
// failures.
[[noreturn]] void throwFileSystemError(const std::error_code& error) { throw platform::PosixError(error.value()); }

} // namespace

std::filesystem::path OrvekLiveTakeLibrary::folderURL() {
    const std::filesystem::path folder = platform::applicationSupportFolder() / "Orvek" / "Live Takes";
    platform::createDirectories(folder);
    return folder;
}

std::string OrvekLiveTakeLibrary::safeName(std::string_view name) {
    std::string safe;
    const std::vector<std::string_view> characters = platform::graphemeClusters(name);
    // The limit counts grapheme clusters, and each one adds exactly one byte, so the result is at
    // most 40 bytes long. For example, "Bass/é 1" becomes "Bass__ 1".
    const std::size_t count = std::min(characters.size(), safeNameCharacters);
    for (std::size_t i = 0; i < count; ++i) {
        if (isSafeCharacter(characters[i])) {
            safe += characters[i];
        } else {
            safe += '_';
        }
    }
    return safe;
}

std::optional<std::pair<OrvekLiveTakeLibrary::Item, platform::Date>> OrvekLiveTakeLibrary::item(
    const std::filesystem::path& url) {
    const std::string extension = url.extension().string();
    // The extension comes with its dot, which substr removes, and case is ignored: ".MID" matches
    // "mid".
    const std::string lowered = extension.empty() ? std::string() : lowercaseASCII(extension.substr(1));
    if (lowered != midiExtension && lowered != packageExtension) {
        return std::nullopt;
    }
    const std::string base = url.stem().string();
    // These are views into base, so base must stay alive until joined has copied the parts out.
    const std::vector<std::string_view> characters = platform::graphemeClusters(base);
    // The shortest stem that fits has 38 characters: one for the name, the separator and the 36 of
    // the UUID. This also keeps the iterator arithmetic below in range.
    if (characters.size() < uuidCharacters + 2) {
        return std::nullopt;
    }
    const auto uuidStart = characters.end() - static_cast<std::ptrdiff_t>(uuidCharacters);
    const std::optional<platform::UUID> id =
        platform::UUID::parse(joined(std::span(uuidStart, characters.end())));
    if (!id) {
        return std::nullopt;
    }
    // The name ends one character before the UUID, leaving out the separator. Hyphens inside the
    // name do no harm, because the split is counted from the end.
    Item found{*id, joined(std::span(characters.begin(), uuidStart - 1)), url};
    // A file without a readable date gets the distant past and so sorts after the dated ones in
    // items().
    return std::pair(std::move(found), platform::creationDate(url).value_or(platform::distantPast));
}

std::vector<OrvekLiveTakeLibrary::Item> OrvekLiveTakeLibrary::items() {
    const std::filesystem::path folder = folderURL();
    std::vector<std::pair<Item, platform::Date>> dated;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        throwFileSystemError(error);
    }
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            throwFileSystemError(error);
        }
        const std::filesystem::path& path = entries->path();
        if (path.filename().string().starts_with('.')) {
            continue;
        }
        if (auto listed = item(path)) {
            dated.push_back(std::move(*listed));
        }
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the
    // error has to be tested here too; otherwise a partial list would be returned as complete.
    if (error) {
        throwFileSystemError(error);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Item> result;
    result.reserve(dated.size());
    for (auto& [listed, date] : dated) {
        result.push_back(std::move(listed));
    }
    return result;
}

void OrvekLiveTakeLibrary::save(const OrvekLiveTake& take, const OrvekSampleAssetStore* store) {
    const std::string safe = safeName(take.name);
    // Encoding and packaging finish before the folder is touched, so a failure in either leaves
    // existing files as they were.
    platform::Bytes bytes = OrvekTakeMIDI::encode(take);
    std::string_view extension = midiExtension;
    const std::vector<OrvekSampleAssetRef> references = take.frozenSampleRefs();
    if (!references.empty()) {
        if (store == nullptr) {
            throw platform::FileError::fileWriteUnknown();
        }
        // The MIDI bytes become the payload of the package, next to the audio of the references.
        bytes = OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind, bytes, references, *store);
        extension = packageExtension;
    }
    const std::filesystem::path folder = folderURL();
    // The id keeps takes with equal names apart; only the same safe name together with the same id
    // replaces a file.
    const std::string fileName = safe + "-" + take.id.uppercaseString() + "." + std::string(extension);
    platform::writeFileAtomically(folder / fileName, bytes);
}
