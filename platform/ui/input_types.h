#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/callback.h"
#include "platform/ui/geometry.h"

namespace orvek::ui {

// Keys are named: a printable key by its lower-case character ("z", "1"), the others as
// "space", "return", "escape", "tab", "backspace", "delete", "left", "right", "up", "down",
// "home", "end", "pageup", "pagedown".
namespace Modifier {
inline constexpr unsigned shift = 1, control = 2, option = 4, command = 8;
}

enum class KeyPhase { down, repeat, up };

struct KeyEvent {
  std::string key = {};
  unsigned modifiers = 0;
  KeyPhase phase = KeyPhase::down;
  std::string text = {};  // characters typed, for text fields
};

struct KeyShortcut {
  std::string key = {};
  unsigned modifiers = 0;
  friend bool operator==(const KeyShortcut&, const KeyShortcut&) = default;
};

// A change of a drag, in the coordinates of the node that carries the gesture.
struct DragValue {
  Point startLocation = {};
  Point location = {};
  Point translation = {};
  Size size = {};  // of the node that carries the gesture
};

struct TapGesture {
  int count = 1;
  Callback<void()> action = {};
};

struct DragGesture {
  double minimumDistance = 10;
  Callback<void(const DragValue&)> onChanged = {};
  Callback<void(const DragValue&)> onEnded = {};
};

struct LongPressGesture {
  double minimumDuration = 0.5;
  double maximumDistance = 10;
  Callback<void()> action = {};
  Callback<void(bool)> onPressingChanged = {};
};

// Handles key events for a focused element; returns true when it handled the event.
struct KeyPressHandler {
  std::string key = {};  // empty: every key
  std::vector<KeyPhase> phases{KeyPhase::down};
  Callback<bool(const KeyEvent&)> handler = {};
};

}  // namespace orvek::ui
