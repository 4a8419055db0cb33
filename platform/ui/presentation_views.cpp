/*
 * Turns a presentation request into the view that shows it. presentationView picks the builder by
 * kind: alertView for alerts and confirmation dialogs, menuRows for menus, FileBrowser for the
 * file dialogs, and the request's own content for sheets and popovers. The controls built here
 * close their presentation by passing its key to Host::dismiss, and they hold the host as a plain
 * pointer, so it must outlive the views. Submenu and FileBrowser keep what the user has opened,
 * chosen or typed in state taken from the BuildContext, and rebuild their rows from it.
 */
#include "platform/ui/presentation_views.h"

#include "platform/ui/controls.h"

#include <algorithm>
#include <filesystem>

namespace orvek::ui {

namespace {

const Color kCard = Color::rgb(0.17, 0.17, 0.19);
const Color kCardBorder = Color::white(0.12);
const Color kSecondary = Color::white(0.6);
const Color kDestructive = Color::rgb(1.0, 0.27, 0.23);

Node card(Node content, double radius = 10) {
  Shape shape = Shape::roundedRectangle(radius);
  // The border lies over the content, so it is kept out of hit testing and presses reach the
  // controls beneath.
  return content.background(Fill(kCard, shape).shadow(Color::black(0.5), 14, 0, 6))
      .overlay(StrokeBorder(shape, kCardBorder, 1).allowsHitTesting(false));
}

Node dialogButton(Host& host, const std::string& key, const DialogButton& b) {
  Host* h = &host;
  // The closure runs long after this call returns, so it takes copies of the action and the key
  // rather than references into the request.
  auto action = b.action;
  Node label = Text(b.title).font(Font::system(12, FontWeight::medium)).lineLimit(1);
  if (b.role == ButtonRole::destructive) label = label.foreground(kDestructive);
  Node button = Button{label.frame(FlexFrame{.maxWidth = kInfinity}),
                       [h, key, action] {
                         // The action runs while the dialog is still up, and the dismissal
                         // follows; menu rows and the file dialogs do it the other way round.
                         // Calling an empty std::function would throw, hence the test.
                         if (action) action();
                         h->dismiss(key);
                       },
                       borderedButtonStyle(b.role == ButtonRole::none)};
  return button.disabled(b.disabled);
}

std::vector<Node> dialogButtons(Host& host, const Presented& e) {
  std::vector<Node> out;
  for (const auto& b : e.request.buttons) out.push_back(dialogButton(host, e.key, b));
  // A request without buttons still needs a way to be closed, so it gets an OK button whose empty
  // action leaves only the dismissal.
  if (out.empty()) out.push_back(dialogButton(host, e.key, DialogButton{"OK", ButtonRole::cancel, {}, false}));
  return out;
}

Node alertView(Host& host, const Presented& e) {
  const auto& s = e.request;
  std::vector<Node> rows;
  // An alert shows its title whatever titleVisible says; the flag counts for confirmation dialogs
  // only.
  if (s.kind == PresentationRequest::Kind::alert || s.titleVisible)
    rows.push_back(Text(s.title).font(Font::system(13, FontWeight::bold)).multilineTextAlignment(HAlign::center));
  if (!s.message.empty())
    rows.push_back(Text(s.message).font(Font::system(11)).foreground(kSecondary).multilineTextAlignment(HAlign::center));
  if (s.textField) rows.push_back(TextField{s.textField->placeholder, s.textField->text, true});
  auto buttons = dialogButtons(host, e);
  // Decided before the buttons are moved into a stack, and after the OK fallback has been added.
  // An alert with two buttons sets them in a row; one or three, or a confirmation dialog with two,
  // are stacked.
  bool sideBySide = s.kind == PresentationRequest::Kind::alert && buttons.size() == 2;
  rows.push_back(sideBySide ? HStack(std::move(buttons), 8) : VStack(std::move(buttons), 6));
  return card(VStack(std::move(rows), 10).padding(16).frame(260, std::nullopt))
      .accessibilityElement(AccessibilityChildren::contain)
      .accessibilityIdentifier(s.kind == PresentationRequest::Kind::alert ? "alert" : "confirmation-dialog");
}

// Declared ahead because the two call each other: menuRows makes a Submenu for a nested menu, and
// its body calls menuRows for the items inside.
Node menuRows(Host& host, const std::string& key, const std::vector<MenuItem>& items, const std::string& prefix);

struct Submenu {
  Host* host;
  std::string key;
  // A copy, since the body is built from this value after the loop in menuRows has moved on.
  MenuItem item;
  std::string prefix;
  Node body(BuildContext& context) const {
    auto open = context.state<bool>("open", false);
    Node row = Button{HStack({Text(item.title).lineLimit(1), Spacer(12), Symbol("chevron.right").font(Font::system(9))}, 6)
                          .padding(EdgeInsets::symmetric(10, 4))
                          .frame(FlexFrame{.minWidth = 170, .maxWidth = kInfinity, .minHeight = 22})
                          .contentShape(),
                      [open] { open.set(!open.get()); }, plainButtonStyle()};
    row = row.disabled(item.disabled);
    // While closed, the nested rows are not built at all. Once open they appear under this row in
    // the same card, not in a separate one.
    if (!open.get()) return row;
    return VStack({row, menuRows(*host, key, item.items, prefix + item.title + "/").padding(EdgeInsets{0, 12, 0, 0})}, 0,
                  HAlign::leading);
  }
};

Node menuRows(Host& host, const std::string& key, const std::vector<MenuItem>& items, const std::string& prefix) {
  Host* h = &host;
  std::vector<Node> rows;
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::divider:
        rows.push_back(Fill(Color::white(0.12)).frame(std::nullopt, 1).paddingVertical(3));
        break;
      case MenuItem::Kind::submenu:
        // The nested rows get the key of the whole menu, so choosing an item at any depth closes
        // all of it.
        rows.push_back(Submenu{h, key, item, prefix});
        break;
      case MenuItem::Kind::button: {
        auto action = item.action;
        std::vector<Node> parts{Text(item.title).lineLimit(1)};
        parts.push_back(Spacer(12));
        if (!item.symbol.empty()) parts.push_back(Symbol(item.symbol).font(Font::system(10, FontWeight::semibold)));
        Node label = HStack(std::move(parts), 6)
                         .padding(EdgeInsets::symmetric(10, 4))
                         .frame(FlexFrame{.minWidth = 170, .maxWidth = kInfinity, .minHeight = 22})
                         .contentShape();
        if (item.destructive) label = label.foreground(kDestructive);
        Node row = Button{label, [h, key, action] {
                             // The menu is dismissed before the action runs, so an action that
                             // presents something else does so after its own menu was told to
                             // close.
                             h->dismiss(key);
                             if (action) action();
                           },
                          plainButtonStyle()};
        if (!item.identifier.empty()) row = row.accessibilityIdentifier(item.identifier);
        rows.push_back(row.disabled(item.disabled));
        break;
      }
    }
  }
  return VStack(std::move(rows), 0, HAlign::leading);
}

// The file importer and exporter: a list of the folder's entries (folders first; files of
// other types are shown but cannot be chosen), the enclosing folder, and for the exporter the
// name to save as.
struct FileBrowser {
  Host* host;
  std::string key;
  PresentationRequest request;
  // Only the first value of the folder state; moving between folders changes the state and leaves
  // this alone.
  std::string start;

  bool importer() const { return request.kind == PresentationRequest::Kind::fileImporter; }

  bool acceptable(const std::string& path) const {
    // No types means no restriction, so every file can be chosen.
    if (request.types.empty()) return true;
    for (const auto& t : request.types)
      if (t.accepts(path)) return true;
    return false;
  }

  // The exporter saves under the name with its content type's first extension added, unless
  // the name already ends in one of the type's extensions.
  std::string savedName(const std::string& name) const {
    // Only the first type counts. With the midi type "song" becomes "song.mid", while "song.midi"
    // stays as it is. A name that already has its extension comes back unchanged, so body can
    // apply this again to a name it started from.
    if (importer() || request.types.empty() || name.empty()) return name;
    const FileType& type = request.types.front();
    if (type.extensions.empty() || type.accepts(name)) return name;
    return name + "." + type.extensions.front();
  }

  Node body(BuildContext& context) const {
    namespace fs = std::filesystem;
    auto folder = context.state<std::string>("folder", start);
    // Holds the entry's name, not its path; the path is joined from the folder when the rows and
    // the confirm action are built.
    auto chosen = context.state<std::string>("chosen", "");
    auto name = context.state<std::string>("name", savedName(request.defaultName));
    auto replacing = context.state<bool>("replacing", false);
    Host* h = host;
    std::string k = key;
    auto completion = request.onCompletion;
    bool isImporter = importer();

    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::error_code error;
    // The folder is read again on each build, on the calling thread. The error_code overloads end
    // the loop on a failure instead of throwing out of the build. Entries read before it are kept,
    // so the message below appears only when there are none.
    for (fs::directory_iterator it(folder.get(), fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      std::string entry = it->path().filename().string();
      if (entry.empty() || entry[0] == '.') continue;
      // Has its own error code so that one entry that cannot be examined is listed as a file and
      // does not end the loop.
      std::error_code e2;
      entries.emplace_back(entry, it->is_directory(e2));
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      // Within each group names compare byte by byte, so "Zoo" comes before "alpha".
      return a.second != b.second ? a.second : a.first < b.first;
    });

    // Shared by a double tap on a file and the Open button, so both close the dialog first and
    // then report the one path.
    auto openFile = [h, k, completion](const std::string& path) {
      h->dismiss(k);
      if (completion) completion(FileResult{{path}, std::nullopt});
    };
    std::vector<Node> rows;
    for (const auto& [entry, isFolder] : entries) {
      std::string path = (fs::path(folder.get()) / entry).string();
      bool enabled = isFolder || (isImporter && acceptable(path));
      bool selected = chosen.get() == entry;
      std::function<void()> action;
      // The choice is cleared along with the move. A name left over from the old folder would keep
      // Open enabled for a path that may not exist in the new one.
      if (isFolder) action = [folder, chosen, path] { chosen.set(""); folder.set(path); };
      else if (isImporter) action = [chosen, entry = entry] { chosen.set(entry); };
      else action = [name, entry = entry, replacing] { name.set(entry); replacing.set(false); };
      Node label = HStack({Symbol(isFolder ? "folder" : "doc").font(Font::system(11)).frame(16, 14), Text(entry).lineLimit(1), Spacer(0)}, 6)
                       .padding(EdgeInsets::symmetric(8, 3))
                       .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 22})
                       .background(Fill(selected ? Color::rgb(0.25, 0.45, 0.85, 0.6) : Color::clear(), Shape::roundedRectangle(4)))
                       .contentShape();
      Node row = Node(Button{label, action, plainButtonStyle()}).accessibilityLabel(entry).disabled(!enabled);
      if (isImporter && !isFolder && enabled) row = row.onTap([openFile, path] { openFile(path); }, 2);
      rows.push_back(row.id(entry));
    }
    if (rows.empty()) rows.push_back(Text(error ? "This folder cannot be read." : "No files").foreground(kSecondary).padding(8));

    // The root is its own parent, and a relative folder such as "music" has an empty one; in both
    // cases the button is disabled.
    std::string parent = fs::path(folder.get()).parent_path().string();
    Node up = Node(Button{Symbol("chevron.up").font(Font::system(11, FontWeight::semibold)).frame(24, 22), [folder, chosen, parent] {
                            chosen.set("");
                            folder.set(parent);
                          },
                          borderedButtonStyle()})
                  .accessibilityLabel("Enclosing Folder")
                  .disabled(parent.empty() || parent == folder.get());
    std::vector<Node> content{Text(isImporter ? "Open" : "Save").font(Font::system(13, FontWeight::bold)).accessibilityAddTraits(Trait::header),
                              HStack({up, Text(folder.get()).font(Font::system(11)).foreground(kSecondary).lineLimit(1)
                                              .accessibilityIdentifier("file-dialog-folder"),
                                      Spacer(0)},
                                     8),
                              ScrollView(VStack(std::move(rows), 0, HAlign::leading)).frame(std::nullopt, 240)
                                  .background(Fill(Color::black(0.25), Shape::roundedRectangle(6)))};
    // In folder "/tmp" with the midi type, the name "song" gives "/tmp/song.mid".
    std::string target = (fs::path(folder.get()) / savedName(name.get())).string();
    if (!isImporter) {
      // An edit also withdraws the question about replacing, because the answer was meant for the
      // name shown when it was asked.
      Binding<std::string> nameBinding{[name] { return name.get(); }, [name, replacing](std::string v) {
                                         name.set(std::move(v));
                                         replacing.set(false);
                                       }};
      content.push_back(HStack({Text("Save As:").font(Font::system(11)),
                                Node(TextField{"Name", nameBinding, true}).accessibilityIdentifier("file-dialog-name")},
                               8));
      if (replacing.get())
        content.push_back(Text("\u201c" + savedName(name.get()) + "\u201d already exists. Save again to replace it.")
                              .font(Font::system(11)).foreground(kDestructive));
    }
    std::function<void()> confirm;
    bool canConfirm;
    if (isImporter) {
      std::string path = (fs::path(folder.get()) / chosen.get()).string();
      canConfirm = !chosen.get().empty();
      confirm = [openFile, path] { openFile(path); };
    } else {
      // A slash would lead out of the folder shown, and a name starting with one would replace the
      // folder entirely in the join above. "." and ".." name folders, not files.
      bool valid = !name.get().empty() && name.get().find('/') == std::string::npos && name.get() != "." && name.get() != "..";
      canConfirm = valid;
      // Copied into the closure because the bytes are written after the dialog has been dismissed.
      auto bytes = request.bytes;
      confirm = [h, k, completion, target, bytes, replacing] {
        std::error_code e;
        // The first press on an existing file only raises the question and leaves the dialog open;
        // the second finds replacing set and goes on to write.
        if (!replacing.get() && fs::exists(target, e)) {
          replacing.set(true);
          return;
        }
        h->dismiss(k);
        FileResult result = writeExportedFile(target, bytes);
        // The dialog is already gone by now, so a failed write is reported through onCompletion
        // alone.
        if (completion) completion(result);
      };
    }
    Node cancel = Button{Text("Cancel").font(Font::system(12, FontWeight::medium)).frame(FlexFrame{.minWidth = 70}),
                         [h, k] { h->dismiss(k); },  // a cancelled dialog completes nothing
                         borderedButtonStyle()};
    Node ok = Node(Button{Text(isImporter ? "Open" : "Save").font(Font::system(12, FontWeight::medium)).frame(FlexFrame{.minWidth = 70}),
                          confirm, borderedButtonStyle(true)})
                  .disabled(!canConfirm);
    content.push_back(HStack({Spacer(0), cancel.keyboardShortcut("escape").accessibilityIdentifier("file-dialog-cancel"),
                              ok.keyboardShortcut("return").accessibilityIdentifier("file-dialog-confirm")},
                             8));
    return card(VStack(std::move(content), 10, HAlign::leading).padding(16).frame(420, std::nullopt))
        .accessibilityElement(AccessibilityChildren::contain)
        .accessibilityIdentifier(isImporter ? "file-importer" : "file-exporter");
  }
};

Node fileDialog(Host& host, const Presented& e) {
  return FileBrowser{&host, e.key, e.request, host.fileDialogDirectory()};
}

}  // namespace

Node presentationView(Host& host, const Presented& e) {
  const auto& s = e.request;
  switch (s.kind) {
    case PresentationRequest::Kind::alert:
    case PresentationRequest::Kind::confirmationDialog:
      return alertView(host, e);
    case PresentationRequest::Kind::sheet:
      // The content function is called anew for each build of the view; a request without one
      // shows an empty card.
      return card(s.content ? s.content().fixedSize() : Empty(), 12).accessibilityIdentifier("sheet");
    case PresentationRequest::Kind::popover:
      return card(s.content ? s.content().fixedSize() : Empty(), 10).accessibilityIdentifier("popover");
    case PresentationRequest::Kind::menu:
      return card(menuRows(host, e.key, s.items, "").padding(EdgeInsets::symmetric(0, 5)).fixedSize(), 7)
          .font(Font::system(12))
          .accessibilityIdentifier("menu");
    case PresentationRequest::Kind::fileImporter:
    case PresentationRequest::Kind::fileExporter:
      return fileDialog(host, e);
  }
  // Reached only by a value outside the enumeration, since each named kind returns above.
  return Empty();
}

}  // namespace orvek::ui
