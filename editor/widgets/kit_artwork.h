#pragma once

#include "platform/ui/node.h"

// The "KitArtwork" image of the kit card: our own drawing of a drum kit, registered under that
// name on first use, shown stretched to fill its frame with its hue turned per kit.
struct OrvekKitArtwork {
  int kit = 0;

  static constexpr const char* imageName = "KitArtwork";
  // Registers the image (once).
  static void install();
  // 0° for kit 0, +12° for kit 1, −27° for kit 2.
  static double hueRotation(int kit);
  orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
