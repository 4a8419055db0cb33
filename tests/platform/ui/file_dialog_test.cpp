/*
 * Drives the import and export dialogs through a host, against real files in a temporary folder. A
 * binding ties each dialog to a local flag: cancelling or a completed confirmation sets it to
 * false, and a completed confirmation also appends a result. Each host is pointed at the folder
 * before its dialog is first examined. To open a dialog again, a test sets the flag and
 * invalidates the host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/host.h"
#include "ui_test_support.h"

using namespace orvek::ui;
namespace fs = std::filesystem;

namespace {

// A small tree of files that lives as long as one test. The process id keeps test processes
// running side by side apart; tests within one process share the path, so the constructor clears
// it first.
struct Folder {
  fs::path root = fs::path(::testing::TempDir()) / ("orvek-files-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(root);
    fs::create_directories(root / "Projects");
    write(root / "Projects" / "groove.json", "{}");
    write(root / "Projects" / "notes.txt", "x");
    write(root / "kick.json", "{}");
  }
  ~Folder() { fs::remove_all(root); }
  // The temporary stream is closed at the end of the statement, so the text is written out before
  // a dialog lists the file.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
};

}  // namespace

TEST(FileImporter, BrowsesFoldersAndChoosesOnlyFilesOfItsTypes) {
  Folder folder;
  bool open = true;
  std::vector<FileResult> results;
  Host host(Text("editor").fileImporter({[&] { return open; }, [&](bool v) { open = v; }}, {FileType::json()}, false,
                                        [&](const FileResult& r) { results.push_back(r); }),
            {800, 600});
  host.setFileDialogDirectory(folder.root.string());
  Presentation dialog = host.top();
  EXPECT_EQ(dialog.kind(), PresentationRequest::Kind::fileImporter);
  EXPECT_EQ(host.find("file-dialog-folder").label(), folder.root.string());
  EXPECT_FALSE(host.find("file-dialog-confirm").isEnabled());  // nothing chosen yet

  host.find("Projects").tap();
  EXPECT_EQ(host.find("file-dialog-folder").label(), (folder.root / "Projects").string());
  EXPECT_FALSE(host.find("notes.txt").isEnabled());
  // A tap on a disabled file must not choose it, so the confirm button stays disabled.
  host.find("notes.txt").tap();
  EXPECT_FALSE(host.find("file-dialog-confirm").isEnabled());
  host.find("groove.json").tap();
  EXPECT_TRUE(host.find("file-dialog-confirm").isEnabled());
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath("file_importer.png"), 1));
  host.find("file-dialog-confirm").tap();
  // Stops the test here if nothing arrived, since the next lines read the first element.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_EQ(results[0].paths, (std::vector<std::string>{(folder.root / "Projects" / "groove.json").string()}));
  EXPECT_FALSE(open);

  // Back up one folder; Cancel completes nothing.
  open = true;
  // The flag is a plain bool whose change the host cannot notice by itself.
  host.invalidate();
  // The reopened dialog may start in either folder. Entering Projects when it is listed makes the
  // step to the enclosing folder end at the root both ways.
  if (host.exists("Projects")) host.find("Projects").tap();
  host.find("Enclosing Folder").tap();
  EXPECT_TRUE(host.exists("kick.json"));
  host.find("file-dialog-cancel").tap();
  EXPECT_FALSE(open);
  EXPECT_EQ(results.size(), 1u);
}

TEST(FileExporter, SavesUnderTheTypedNameAndAsksBeforeReplacing) {
  Folder folder;
  bool open = true;
  std::vector<FileResult> results;
  std::vector<std::uint8_t> bytes{'h', 'i'};
  Host host(Text("editor").fileExporter({[&] { return open; }, [&](bool v) { open = v; }}, bytes, FileType::json(),
                                        "Orvek Project.json", [&](const FileResult& r) { results.push_back(r); }),
            {800, 600});
  host.setFileDialogDirectory(folder.root.string());
  EXPECT_EQ(host.find("file-dialog-name").value(), "Orvek Project.json");
  // No file has this name yet, so a single confirmation writes it.
  host.find("file-dialog-confirm").tap();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].paths.at(0), (folder.root / "Orvek Project.json").string());
  std::ifstream in(folder.root / "Orvek Project.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hi");

  // An existing name: the first Save asks, the second replaces.
  open = true;
  host.invalidate();
  Element name = host.find("file-dialog-name");
  // Command-A selects the suggested name, so the typed text replaces it instead of being added to
  // it.
  name.key("a", Modifier::command);
  name.typeText("kick.json");
  host.find("file-dialog-confirm").tap();
  // The dialog staying open with no new result shows that the first confirmation did not go
  // through.
  EXPECT_TRUE(open);
  EXPECT_EQ(results.size(), 1u);
  host.find("file-dialog-confirm").tap();
  EXPECT_FALSE(open);
  ASSERT_EQ(results.size(), 2u);
  std::ifstream replaced(folder.root / "kick.json");
  // The fixture wrote "{}" to this file, so "hi" proves that its contents were replaced.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "hi");

  // A folder that cannot be written reports the failure.
  EXPECT_FALSE(writeExportedFile((folder.root / "absent" / "x.json").string(), bytes).ok());
}

TEST(FileExporter, AddsTheContentTypesExtensionToANameWithoutIt) {
  Folder folder;
  bool open = true;
  std::vector<FileResult> results;
  const FileType take{"com.example.take", {"take"}};
  Host host(Text("editor").fileExporter({[&] { return open; }, [&](bool v) { open = v; }}, std::vector<std::uint8_t>{'x'},
                                        take, "Groove", [&](const FileResult& r) { results.push_back(r); }),
            {800, 600});
  host.setFileDialogDirectory(folder.root.string());
  // The suggested name was given without an extension, and the field already shows it with the one
  // from the file type.
  EXPECT_EQ(host.find("file-dialog-name").value(), "Groove.take");
  // A typed name gets it too; one that carries it (in any case) is kept.
  for (const std::string typed : {"kick", "snare.TAKE"}) {
    open = true;
    host.invalidate();
    Element name = host.find("file-dialog-name");
    name.key("a", Modifier::command);
    name.typeText(typed);
    host.find("file-dialog-confirm").tap();
  }
  // One result for each typed name: neither file existed, so each needed just one confirmation.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].paths.at(0), (folder.root / "kick.take").string());
  EXPECT_EQ(results[1].paths.at(0), (folder.root / "snare.TAKE").string());
}
