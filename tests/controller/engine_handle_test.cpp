#include <gtest/gtest.h>

#include <memory>

#include "controller/engine_handle.h"

namespace {

// The engine lives until the last reference goes; the sanitizer build turns a premature or a
// missing orvek_destroy into a failure.
TEST(OrvekEngineHandle, LastReferenceDestroysTheEngine) {
    auto first = std::make_shared<OrvekEngineHandle>(orvek_create());
    ASSERT_NE(first->pointer, nullptr);
    std::shared_ptr<OrvekEngineHandle> second = first;
    first.reset();
    orvek_set_tempo(second->pointer, 150);
    EXPECT_EQ(orvek_state(second->pointer).tempo, 150u);
}

TEST(OrvekEngineHandle, HoldsNoEngine) {
    const OrvekEngineHandle empty(nullptr);
    EXPECT_EQ(empty.pointer, nullptr);
}

} // namespace
