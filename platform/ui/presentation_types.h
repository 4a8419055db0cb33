#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/binding.h"

namespace orvek::ui {

class Node;

// A content type of a file dialog, by identifier, with the file name extensions it covers.
struct FileType {
  std::string identifier = {};
  std::vector<std::string> extensions = {};

  static FileType json() { return {"public.json", {"json"}}; }
  static FileType midi() { return {"public.midi-audio", {"mid", "midi"}}; }
  static FileType audio() {
    return {"public.audio", {"wav", "wave", "aif", "aiff", "aifc", "caf", "m4a", "mp3", "flac"}};
  }
  static FileType data() { return {"public.data", {}}; }
  bool accepts(const std::string& path) const;
  friend bool operator==(const FileType&, const FileType&) = default;
};

enum class ButtonRole { none, cancel, destructive };

struct DialogButton {
  std::string title = {};
  ButtonRole role = ButtonRole::none;
  std::function<void()> action = {};
  bool disabled = false;
};

struct DialogTextField {
  std::string placeholder = {};
  Binding<std::string> text = {};
};

struct MenuItem {
  enum class Kind { button, divider, submenu };
  Kind kind = Kind::button;
  std::string title = {};
  std::string symbol;      // shown after the title ("checkmark" for the current choice)
  std::string identifier = {};  // accessibility identifier
  bool disabled = false;
  bool destructive = false;
  std::function<void()> action = {};
  std::vector<MenuItem> items = {};  // submenu

  static MenuItem button(std::string title, std::function<void()> action, std::string identifier = {}) {
    MenuItem m = {};
    m.title = std::move(title);
    m.action = std::move(action);
    m.identifier = std::move(identifier);
    return m;
  }
  static MenuItem divider() { MenuItem m; m.kind = Kind::divider; return m; }
  static MenuItem submenu(std::string title, std::vector<MenuItem> items) {
    MenuItem m = {};
    m.kind = Kind::submenu;
    m.title = std::move(title);
    m.items = std::move(items);
    return m;
  }
};

// A completion of a file dialog: the chosen paths, or the error's description.
struct FileResult {
  std::vector<std::string> paths = {};
  std::optional<std::string> error = {};
  bool ok() const { return !error; }
};

// Writes an exporter's bytes to `path` atomically; the result names the file, or says why it
// could not be saved.
FileResult writeExportedFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& bytes);

struct PresentationRequest {
  enum class Kind { alert, confirmationDialog, sheet, popover, menu, fileImporter, fileExporter };
  Kind kind = Kind::alert;
  Binding<bool> isPresented = {};
  std::string title = {};
  bool titleVisible = true;
  std::string message = {};
  std::vector<DialogButton> buttons = {};
  std::optional<DialogTextField> textField = {};
  std::function<Node()> content = {};      // sheet, popover
  std::function<void()> onDismiss = {};    // sheet
  std::vector<MenuItem> items = {};        // menu
  std::vector<FileType> types = {};        // importer: allowed; exporter: [content type]
  bool allowsMultiple = false;        // importer
  std::optional<std::vector<std::uint8_t>> bytes = {};  // exporter
  std::string defaultName = {};            // exporter
  std::function<void(const FileResult&)> onCompletion = {};  // importer, exporter
};

}  // namespace orvek::ui
