/*
 * Routes clipboard text through installed functions, or through a process-owned string where one
 * is missing. Reading and writing share one static record but fall back separately, and installing
 * a backend does not copy the stored text across.
 */
#include "platform/ui/clipboard.h"

namespace orvek::ui {

namespace {

struct Clipboard {
  std::string own;
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};

Clipboard& clipboard() {
  static Clipboard c;
  return c;
}

}  // namespace

std::string clipboardText() {
  auto& c = clipboard();
  return c.read ? c.read() : c.own;
}

void setClipboardText(const std::string& text) {
  auto& c = clipboard();
  if (c.write) c.write(text);
  else c.own = text;
}

void setClipboardBackend(std::function<std::string()> read, std::function<void(const std::string&)> write) {
  auto& c = clipboard();
  c.read = std::move(read);
  c.write = std::move(write);
}

}  // namespace orvek::ui
