#include <gtest/gtest.h>

#include "platform/ui/recycled.h"

using orvek::ui::Recycled;

// A frame's scratch list starts empty whatever the one before it held, on that one's storage.
TEST(Recycled, StartsEmptyOnTheStorageOfOneThatEnded) {
  const int* storage = nullptr;
  {
    Recycled<int> first;
    first.assign(100, 7);
    storage = first.data();
  }
  Recycled<int> second;
  EXPECT_TRUE(second.empty());
  EXPECT_GE(second.capacity(), 100u);
  second.push_back(1);
  EXPECT_EQ(second.data(), storage);
  // One alive beside it gets storage of its own.
  Recycled<int> third;
  third.push_back(2);
  EXPECT_NE(third.data(), second.data());
  EXPECT_EQ(second.front(), 1);
}
