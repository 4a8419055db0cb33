/*
 * Checks how a view controller turns a created audio unit into an editor. Creating a unit returns
 * at once, while the editor is installed by work queued on the main loop, so the tests look at the
 * controller before and after draining that loop. Engine use counts and weak pointers show who
 * still holds what when a controller is released or a second unit arrives.
 */
#include <gtest/gtest.h>

#include <thread>

#include "audiounit/view/orvek_audio_unit_view_controller.h"
#include "platform/au/audio_unit.h"
#include "platform/runtime/test_run_loop.h"

using orvek::ui::Rect;
using orvek::ui::Size;

namespace {

class ViewControllerTest : public testing::Test {
protected:
    platform::runtime::TestRunLoop loop;
};

TEST_F(ViewControllerTest, InstallsAHostedEditorOnTheMainLoop) {
    auto controller = OrvekAudioUnitViewController::create();
    EXPECT_FALSE(controller->editor);
    controller->loadView();
    EXPECT_EQ(controller->preferredContentSize, (Size{1280, 720}));
    auto unit = controller->createAudioUnit(OrvekAudioUnit::description());
    ASSERT_TRUE(unit);
    EXPECT_FALSE(controller->editor); // scheduled, not yet run
    loop.drain();
    ASSERT_TRUE(controller->editor);
    EXPECT_TRUE(controller->editor->controls->hosted);
    EXPECT_EQ(controller->editor->controls->engine, unit->instrument);
    EXPECT_EQ(controller->editor->rootView.controls, controller->editor->controls);
    // The editor fills the view at any size.
    for (Size size : {Size{1280, 720}, Size{300, 200}, Size{2000, 1500}}) {
        controller->setViewSize(size);
        EXPECT_EQ(controller->editor->frame, (Rect{0, 0, size.width, size.height}));
        EXPECT_EQ(controller->editor->host.size(), size);
        EXPECT_NEAR(controller->editor->host.find("orvek-section-tab-bar").frame().width, size.width, 1e-9);
    }
}

TEST_F(ViewControllerTest, ControllerReleasedBeforeTheWorkRunsInstallsNothing) {
    auto controller = OrvekAudioUnitViewController::create();
    std::weak_ptr<OrvekAudioUnitViewController> weak = controller;
    auto unit = controller->createAudioUnit(OrvekAudioUnit::description());
    controller.reset();
    EXPECT_TRUE(weak.expired());
    // The queued work still runs, hence the 1, but it does not keep the controller alive and finds
    // it gone.
    EXPECT_EQ(loop.drain(), 1u);
    // The engine lives on with the unit alone.
    EXPECT_EQ(unit->instrument.use_count(), 1);
}

TEST_F(ViewControllerTest, ASecondAudioUnitReplacesTheEditor) {
    auto controller = OrvekAudioUnitViewController::create();
    auto first = controller->createAudioUnit(OrvekAudioUnit::description());
    loop.drain();
    auto* firstEditor = controller->editor.get();
    // A host may create the unit on another thread; the editor still installs on the main loop.
    std::shared_ptr<OrvekAudioUnit> second;
    // The join makes second readable here and proves that creation does not wait for the main
    // loop, which is not drained meanwhile. Until the next drain the first editor stays in place.
    std::thread([&] { second = controller->createAudioUnit(OrvekAudioUnit::description()); }).join();
    EXPECT_EQ(controller->editor.get(), firstEditor);
    loop.drain();
    ASSERT_TRUE(controller->editor);
    // The new editor is recognised by its engine, since its address could equal that of the freed
    // one.
    EXPECT_EQ(controller->editor->controls->engine, second->instrument);
    EXPECT_EQ(first->instrument.use_count(), 1); // the old editor let go of the first engine
    EXPECT_EQ(controller->editor->frame, (Rect{0, 0, 1280, 720}));
}

TEST_F(ViewControllerTest, AUnitThatFailsPassesItsErrorAndSchedulesNothing) {
    auto controller = OrvekAudioUnitViewController::create();
    EXPECT_THROW(controller->createAudioUnit(platform::au::ComponentDescription{}), platform::au::Error);
    // The exception leaves createAudioUnit before any work is queued, so nothing is left to run.
    EXPECT_EQ(loop.drain(), 0u);
    EXPECT_FALSE(controller->editor);
}

} // namespace
