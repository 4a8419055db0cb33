#pragma once

#include <functional>
#include <string>

namespace orvek::ui {

// The text clipboard: the process's own until a window connects the system's.
std::string clipboardText();
void setClipboardText(const std::string& text);
// Replaces where the clipboard lives (a window: SDL's); empty functions restore the process's.
void setClipboardBackend(std::function<std::string()> read, std::function<void(const std::string&)> write);

}  // namespace orvek::ui
