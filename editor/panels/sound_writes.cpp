/*
 * Skips equal sounds, and otherwise updates the document before the engine.
 */
#include "editor/panels/sound_writes.h"

#include <utility>

bool writeSound(OrvekControls& controls, OrvekSound sound) {
    if (sound == controls.document->sound) {
        return false;
    }
    // Read before `sound` is moved from below.
    const OrvekMix mix = sound.mix();
    controls.document.modify([&](OrvekDocument& d) { d.sound = std::move(sound); });
    orvek_set_mix(controls.engine->pointer, &mix);
    return true;
}
