/*
 * Hosts three kit artworks in a row and checks the image, size and hue rotation recorded for each.
 */
#include <gtest/gtest.h>

#include "editor/widgets/kit_artwork.h"
#include "widget_test_support.h"

using namespace orvek::ui;
using namespace widgets_testing;

TEST(OrvekKitArtwork, FillsItsFrameClippedAndTurnsItsHuePerKit) {
  Host host(HStack({Node(OrvekKitArtwork{0}).accessibilityIdentifier("k0"), Node(OrvekKitArtwork{1}).accessibilityIdentifier("k1"),
                    Node(OrvekKitArtwork{2}).accessibilityIdentifier("k2")},
                   8)
                .padding(8),
            {300, 90});
  prepare(host);
  // Records are read from the whole host because the artworks are hidden from accessibility and
  // cannot be found by identifier.
  auto images = only(host.drawings(), DrawRecord::Op::image);
  ASSERT_EQ(images.size(), 3u);
  // Kit 0 keeps the original hue, and the turn can go either way.
  double hues[] = {0, 12, -27};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(images[size_t(k)].text, "KitArtwork");
    EXPECT_EQ(images[size_t(k)].bounds.size(), (Size{84, 66}));
    EXPECT_DOUBLE_EQ(images[size_t(k)].hueRotation, hues[k]);
  }
  // Hidden from accessibility.
  EXPECT_FALSE(host.exists("k0"));
  snapshot(host, "kit_artwork");
}
