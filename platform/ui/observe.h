#pragma once

// Views that read a controller's published values rebuild when those change:
//
//   Node body(BuildContext& context) const {
//     observe(context, *controls);          // any published property of the object
//     return Text(controls->playing.get() ? "Playing" : "Stopped");
//   }
//
// The subscription lasts until the next build, which subscribes again if the view still reads
// the object; a view that is no longer built stops listening.

#include <memory>

#include "platform/runtime/observable.h"
#include "platform/ui/state.h"

namespace orvek::ui {

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object) {
  context.keep(std::make_shared<platform::runtime::Subscription>(object.observe(context.invalidator())));
}

template <class T>
void observe(BuildContext& context, const platform::runtime::Published<T>& property) {
  auto rebuild = context.invalidator();
  context.keep(std::make_shared<platform::runtime::Subscription>(property.observe([rebuild](const T&) { rebuild(); })));
}

}  // namespace orvek::ui
