/*
 * Opens alerts, dialogs, sheets, popovers, menus and file choosers and answers them through the
 * host's top presentation or through ordinary taps and keys. All but the menus hang on a bool
 * reached through a binding: a test sets it and invalidates the host, the next build presents, and
 * closing writes false back. A menu opens from a tap on its button instead. Handlers append to a
 * log, which shows what ran and in what order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "ui_test_support.h"

using namespace orvek::ui;

namespace {

// The tree keeps references into this object, so a test declares it before its host and it
// outlives the host.
struct Flags {
  bool alert = false, dialog = false, sheet = false, popover = false, importer = false, exporter = false;
  std::vector<std::string> log;
};

// Both closures refer to the caller's bool itself: the host sees what a test writes there
// directly, and a test sees the false written on closing. The bool must outlive the binding.
Binding<bool> bind(bool& b) {
  return {[&b] { return b; }, [&b](bool v) { b = v; }};
}

Node screen(Flags& f) {
  return SizeReader([&f](Size) {
    Node underneath = Button::titled("Below", [&f] { f.log.push_back("below"); });
    return VStack({underneath})
        .frame(400, 300)
        .alert(bind(f.alert), "Orvek",
               {DialogButton{"OK", ButtonRole::cancel, [&f] { f.log.push_back("ok"); }}}, "Audio output is unavailable.")
        .confirmationDialog(bind(f.dialog), "Clear Sample Pad 3?", true,
                            {DialogButton{"Clear Pad", ButtonRole::destructive, [&f] { f.log.push_back("clear"); }},
                             DialogButton{"Cancel", ButtonRole::cancel, {}}},
                            "The programmed steps and previously saved takes will be kept.")
        .sheet(bind(f.sheet), [] { return Text("Sheet content").padding(20).accessibilityIdentifier("sheet-body"); },
               [&f] { f.log.push_back("sheet dismissed"); })
        .popover(bind(f.popover), [] { return Text("Tempo").padding(16); })
        .fileImporter(bind(f.importer), {FileType::json()}, false,
                      [&f](const FileResult& r) { f.log.push_back(r.ok() ? "open " + r.paths.at(0) : "error " + *r.error); })
        .fileExporter(bind(f.exporter), std::vector<std::uint8_t>{'{', '}'}, FileType::json(), "Orvek Project",
                      [&f](const FileResult& r) { f.log.push_back(r.ok() ? "saved" : "error " + *r.error); });
  });
}

}  // namespace

TEST(Presentations, AnAlertShowsAboveEverythingAndTakesTheInput) {
  Flags f;
  Host host(screen(f), {400, 300});
  Element below = host.find("Below");
  f.alert = true;
  host.invalidate();
  Presentation alert = host.top();
  EXPECT_EQ(alert.kind(), PresentationRequest::Kind::alert);
  EXPECT_EQ(alert.title(), "Orvek");
  EXPECT_EQ(alert.message(), "Audio output is unavailable.");
  EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"OK"}));
  below.tap();  // the alert is modal: the button below gets nothing
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath("ui-alert.png")));
  host.find("OK").tap();  // its button is an element, drawn above the rest
  // The button's own handler only logs; it is the closing of the alert that clears the flag
  // through the binding.
  EXPECT_FALSE(f.alert);
  EXPECT_EQ(f.log, (std::vector<std::string>{"ok"}));
  EXPECT_TRUE(host.presentations().empty());
  below.tap();
  EXPECT_EQ(f.log.back(), "below");
}

TEST(Presentations, EscapeRunsTheCancelRoleAndDismissalClearsTheFlag) {
  Flags f;
  Host host(screen(f), {400, 300});
  f.dialog = true;
  host.invalidate();
  EXPECT_EQ(host.top().kind(), PresentationRequest::Kind::confirmationDialog);
  EXPECT_TRUE(host.top().titleVisible());
  EXPECT_TRUE(host.key({"escape", 0}));
  EXPECT_FALSE(f.dialog);
  // Escape picks the cancel button, which has no action here, so nothing is logged although the
  // dialog closes. An entry "clear" would mean that the wrong button ran.
  EXPECT_TRUE(f.log.empty());
  f.dialog = true;
  host.invalidate();
  // Pressing a button by its title runs its action and closes the dialog too.
  host.top().press("Clear Pad");
  EXPECT_EQ(f.log, (std::vector<std::string>{"clear"}));
  EXPECT_FALSE(f.dialog);
}

TEST(Presentations, SheetsAndPopoversShowTheirContent) {
  Flags f;
  Host host(screen(f), {400, 300});
  f.sheet = true;
  host.invalidate();
  EXPECT_EQ(host.find("sheet-body").label(), "Sheet content");
  host.top().dismiss();
  // Brings the host up to date after the dismissal, before the log and the tree are checked.
  host.update();
  EXPECT_EQ(f.log, (std::vector<std::string>{"sheet dismissed"}));
  EXPECT_FALSE(host.exists("sheet-body"));

  // A click outside a popover closes it and goes no further.
  f.popover = true;
  host.invalidate();
  EXPECT_TRUE(host.exists("Tempo"));
  host.pointerDown({2, 2});
  host.pointerUp({2, 2});
  EXPECT_FALSE(f.popover);
  // The one entry is still the sheet's from above, so the click reached no handler below the
  // popover.
  EXPECT_EQ(f.log.size(), 1u);
}

TEST(Presentations, MenusOpenFromTheirButtonAndRunTheChosenItem) {
  std::vector<std::string> log;
  std::vector<MenuItem> items{MenuItem::button("Browse by genre…", [&] { log.push_back("browse"); }), MenuItem::divider(),
                              MenuItem::button("Four on the Floor", [&] { log.push_back("groove 0"); }, "groove-0"),
                              MenuItem::submenu("Saved Takes", {MenuItem::button("Take 1", [&] { log.push_back("take 1"); })})};
  Host host(Node(Menu{Symbol("music.note.list").frame(34, 34).contentShape(), items}).accessibilityLabel("Grooves"), {400, 300});
  host.find("Grooves").tap();
  Presentation menu = host.top();
  EXPECT_EQ(menu.kind(), PresentationRequest::Kind::menu);
  // The list is flat: a divider reads "-", and an item of a submenu follows its parent with the
  // parent's title and a slash in front. Choosing an item by name uses the same path.
  EXPECT_EQ(menu.menuItems(), (std::vector<std::string>{"Browse by genre…", "-", "Four on the Floor", "Saved Takes", "Saved Takes/Take 1"}));
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath("ui-menu.png")));
  // This item is found by the identifier given as its third argument, not by its title.
  host.find("groove-0").tap();
  EXPECT_EQ(log, (std::vector<std::string>{"groove 0"}));
  // Choosing an item closes the menu, with no flag to clear.
  EXPECT_TRUE(host.presentations().empty());
  host.find("Grooves").tap();
  host.top().choose("Saved Takes/Take 1");
  EXPECT_EQ(log.back(), "take 1");
}

TEST(Presentations, FileDialogsAreAnsweredByTheTest) {
  Flags f;
  Host host(screen(f), {400, 300});
  f.importer = true;
  host.invalidate();
  Presentation importer = host.top();
  EXPECT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
  EXPECT_EQ(importer.allowedTypes(), (std::vector<FileType>{FileType::json()}));
  EXPECT_FALSE(importer.allowsMultiple());
  // The path is only passed on to the handler, which logs it and opens nothing.
  importer.chooseFiles({"/tmp/song.json"});
  EXPECT_FALSE(f.importer);
  // The first answer cleared the flag, so it has to be set again to ask a second time.
  f.importer = true;
  host.invalidate();
  // A failure arrives at the same handler as a choice, told apart by ok() and carrying its message
  // in error.
  host.top().fail("The file couldn’t be opened.");

  f.exporter = true;
  host.invalidate();
  Presentation exporter = host.top();
  EXPECT_EQ(exporter.defaultName(), "Orvek Project");
  EXPECT_EQ(exporter.contentType(), FileType::json());
  std::string path = orvek::ui::testing::outputPath("ui-exported.json");
  exporter.saveTo(path);
  std::ifstream in(path);
  // Reads the file character by character without skipping white space, so the comparison covers
  // its exact content: the two bytes given to the exporter.
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, "{}");
  EXPECT_EQ(f.log, (std::vector<std::string>{"open /tmp/song.json", "error The file couldn’t be opened.", "saved"}));
}
