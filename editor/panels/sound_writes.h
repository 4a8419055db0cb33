// Sound changes that the panels make themselves, outside the controller's undo-less sound edits:
// the timing strip and the Punch and Tone pad write the document's sound and send its mix.
#pragma once

#include "controller/controls.h"
#include "model/sound.h"

// Stores `sound` as the document's sound (one publication) and sends its mix to the engine;
// a sound equal to the document's changes nothing. Returns whether it wrote.
bool writeSound(OrvekControls& controls, OrvekSound sound);
