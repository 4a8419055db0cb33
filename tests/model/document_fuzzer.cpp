// libFuzzer target: project JSON decoding with validation. Any input may be refused with a
// decoding error; nothing may crash, and every accepted valid document must encode, decode to
// an equal valid document, and load into an engine that reads it back within its ranges.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/document.h"
#include "orvek.h"

namespace {

OrvekEngine* sharedEngine() {
    static OrvekEngine* const engine = orvek_create();
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrvekDocument document;
    try {
        document = OrvekDocument::fromDecoder(std::span(data, size));
    } catch (const platform::DecodingError&) {
        return 0;
    }
    if (!document.isValid()) {
        return 0;
    }
    const OrvekDocument again = OrvekDocument::fromDecoder(document.encode());
    if (!(again == document) || !again.isValid()) {
        __builtin_trap();
    }
    document.restoreEngine(sharedEngine());
    const OrvekDocument restored = OrvekDocument::fromWorkspace(orvek_workspace(sharedEngine()));
    if (!restored.isValid() || restored.slot != document.slot || restored.kit != document.kit ||
        restored.tempo != document.tempo) {
        __builtin_trap();
    }
    return 0;
}
