// libFuzzer target: the host's saved state, from property-list bytes to the engine. Any input
// may be refused; nothing may crash, and every accepted document must be valid.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/document.h"
#include "orvek.h"

namespace plist = platform::plist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OrvekEngine* const engine = orvek_create();
    std::optional<plist::Value> state;
    try {
        state = plist::decode(std::span(data, size));
    } catch (const platform::PropertyListError&) {
        return 0;
    }
    const plist::Dictionary* dictionary = state->dictionary();
    const plist::Value* entryValue = dictionary != nullptr ? dictionary->find("Orvek") : nullptr;
    const plist::Dictionary* entry = entryValue != nullptr ? entryValue->dictionary() : nullptr;
    const plist::Value* version = entry != nullptr ? entry->find("version") : nullptr;
    if (version == nullptr || !version->integer()) return 0;
    const std::optional<OrvekDocument> document = OrvekDocument::fromSavedState(*entry, *version->integer());
    if (!document) return 0;
    if (!document->isValid() || document->samplePads) __builtin_trap();
    for (const OrvekGrid& grid : document->patterns) {
        if (grid.sampleRows) __builtin_trap();
    }
    document->restoreEngine(engine);
    return 0;
}
