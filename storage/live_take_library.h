// The take library: the per-user folder "Orvek/Live Takes" under Application Support, holding
// "<safe name>-<UUID>.mid" (a take MIDI file) or ".orvektake" (a take package with its audio).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/creation_date.h"
#include "platform/foundation/uuid.h"
#include "storage/live_take.h"
#include "storage/sample_asset_store.h"

struct OrvekLiveTakeLibrary {
    // One saved take as the library lists it; identified by `id`.
    struct Item {
        platform::UUID id;
        std::string name; // as the file name carries it
        std::filesystem::path url;
    };

    static constexpr std::string_view midiExtension = "mid";
    static constexpr std::string_view packageExtension = "orvektake";

    // The folder, created with any missing parent on every call. Throws platform::Error when
    // Application Support cannot be found, PosixError when the folder cannot be created.
    static std::filesystem::path folderURL();

    // Every file of the folder that fits the naming rule, newest creation date first (equal dates
    // in listing order). Hidden files are skipped. Throws the folder's and the listing's errors.
    static std::vector<Item> items();

    // The item a file name describes, with the file's creation date (the distant past when it
    // cannot be read); nothing when the name does not fit.
    static std::optional<std::pair<Item, platform::Date>> item(const std::filesystem::path& url);

    // The first 40 characters of the name, each one that is not an ASCII letter, digit, "-", "_"
    // or space replaced by "_".
    static std::string safeName(std::string_view name);

    // Writes the take atomically into the folder, replacing a file of the same name: as a take
    // MIDI file, or, with frozen samples, as a take package of their audio from `store`. Throws
    // FileError fileWriteUnknown for a take with frozen samples and no store, and the errors of the
    // MIDI and package writers and of the folder unchanged.
    static void save(const OrvekLiveTake& take, const OrvekSampleAssetStore* store);
};
