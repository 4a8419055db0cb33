#include "platform/ui/presentation_views.h"

#include "platform/ui/controls.h"

namespace orvek::ui {

namespace {

const Color kCard = Color::rgb(0.17, 0.17, 0.19);
const Color kCardBorder = Color::white(0.12);
const Color kSecondary = Color::white(0.6);
const Color kDestructive = Color::rgb(1.0, 0.27, 0.23);

Node card(Node content, double radius = 10) {
  Shape shape = Shape::roundedRectangle(radius);
  return content.background(Fill(kCard, shape).shadow(Color::black(0.5), 14, 0, 6))
      .overlay(StrokeBorder(shape, kCardBorder, 1).allowsHitTesting(false));
}

Node dialogButton(Host& host, const std::string& key, const DialogButton& b) {
  Host* h = &host;
  auto action = b.action;
  Node label = Text(b.title).font(Font::system(12, FontWeight::medium)).lineLimit(1);
  if (b.role == ButtonRole::destructive) label = label.foreground(kDestructive);
  Node button = Button{label.frame(FlexFrame{.maxWidth = kInfinity}),
                       [h, key, action] {
                         if (action) action();
                         h->dismiss(key);
                       },
                       borderedButtonStyle(b.role == ButtonRole::none)};
  return button.disabled(b.disabled);
}

std::vector<Node> dialogButtons(Host& host, const Presented& e) {
  std::vector<Node> out;
  for (const auto& b : e.request.buttons) out.push_back(dialogButton(host, e.key, b));
  if (out.empty()) out.push_back(dialogButton(host, e.key, DialogButton{"OK", ButtonRole::cancel, {}, false}));
  return out;
}

Node alertView(Host& host, const Presented& e) {
  const auto& s = e.request;
  std::vector<Node> rows;
  if (s.kind == PresentationRequest::Kind::alert || s.titleVisible)
    rows.push_back(Text(s.title).font(Font::system(13, FontWeight::bold)).multilineTextAlignment(HAlign::center));
  if (!s.message.empty())
    rows.push_back(Text(s.message).font(Font::system(11)).foreground(kSecondary).multilineTextAlignment(HAlign::center));
  if (s.textField) rows.push_back(TextField{s.textField->placeholder, s.textField->text, true});
  auto buttons = dialogButtons(host, e);
  bool sideBySide = s.kind == PresentationRequest::Kind::alert && buttons.size() == 2;
  rows.push_back(sideBySide ? HStack(std::move(buttons), 8) : VStack(std::move(buttons), 6));
  return card(VStack(std::move(rows), 10).padding(16).frame(260, std::nullopt))
      .accessibilityElement(AccessibilityChildren::contain)
      .accessibilityIdentifier(s.kind == PresentationRequest::Kind::alert ? "alert" : "confirmation-dialog");
}

Node menuRows(Host& host, const std::string& key, const std::vector<MenuItem>& items, const std::string& prefix);

struct Submenu {
  Host* host;
  std::string key;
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

Node fileDialog(Host& host, const Presented& e) {
  const auto& s = e.request;
  bool importer = s.kind == PresentationRequest::Kind::fileImporter;
  std::string types;
  for (const auto& t : s.types) {
    if (!types.empty()) types += ", ";
    types += t.identifier;
  }
  std::vector<Node> rows{Text(importer ? "Open" : "Save").font(Font::system(13, FontWeight::bold))};
  if (!importer) rows.push_back(Text("Save As: " + s.defaultName).font(Font::system(11)));
  rows.push_back(Text((importer ? "Choose " : "Type: ") + types).font(Font::system(11)).foreground(kSecondary));
  rows.push_back(HStack({Spacer(0), dialogButton(host, e.key, DialogButton{"Cancel", ButtonRole::cancel, {}, false}).frame(90, std::nullopt)}));
  return card(VStack(std::move(rows), 10, HAlign::leading).padding(16).frame(320, std::nullopt))
      .accessibilityElement(AccessibilityChildren::contain)
      .accessibilityIdentifier(importer ? "file-importer" : "file-exporter");
}

}  // namespace

Node presentationView(Host& host, const Presented& e) {
  const auto& s = e.request;
  switch (s.kind) {
    case PresentationRequest::Kind::alert:
    case PresentationRequest::Kind::confirmationDialog:
      return alertView(host, e);
    case PresentationRequest::Kind::sheet:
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
  return Empty();
}

}  // namespace orvek::ui
