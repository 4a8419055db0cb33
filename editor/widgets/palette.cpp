/*
 * Picks a lane's accent colour by its number, with purple as the fallback.
 */
#include "editor/widgets/palette.h"

orvek::ui::Color laneColor(std::int64_t lane) {
  switch (lane) {
    case 1:
    case 2:
    case 6: return OrvekPalette::accentPink;
    case 0:
    case 5:
    case 15: return OrvekPalette::accentOrange;
    default: return OrvekPalette::accentPurple;
  }
}
