#pragma once

namespace orvek::ui {

// Accessibility traits, as bits.
namespace Trait {
inline constexpr unsigned button = 1, selected = 2, header = 4, adjustable = 8, image = 16,
                          staticText = 32, notEnabled = 64, toggle = 128;
}

// How an accessibility element treats the elements inside it.
enum class AccessibilityChildren { contain, combine, ignore };

}  // namespace orvek::ui
