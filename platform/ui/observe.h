#pragma once

// Views that read a controller's published values rebuild when those change:
//
//   Node body(BuildContext& context) const {
//     observe(context, *controls);          // any published property of the object
//     return Text(controls->playing.get() ? "Playing" : "Stopped");
//   }
//
// A change builds again only the views that observe what changed (and the views inside them).
// A view can leave out properties it does not read, or build again only when what it makes of
// a value changes:
//
//     observe(context, *controls, {&controls->playhead});     // every property but the playhead
//     observe(context, controls->playhead, [step](std::int64_t p) { return p == step; });
//
// The subscription lasts until the view builds again, which subscribes again if the view still
// reads the object; a view that is no longer built stops listening.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/observable.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

namespace orvek::ui {

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object) {
  context.keep(std::make_shared<platform::runtime::Subscription>(object.observe(context.invalidator())));
}

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object,
                    std::vector<const void*> ignored) {
  context.keep(std::make_shared<platform::runtime::Subscription>(
      object.observeExcept(std::move(ignored), context.invalidator())));
}

template <class T, class Derive>
void observe(BuildContext& context, const platform::runtime::Published<T>& property, Derive derive) {
  using Derived = std::decay_t<std::invoke_result_t<Derive&, const T&>>;
  auto rebuild = context.invalidator();
  auto shown = std::make_shared<Derived>(derive(property.get()));
  context.keep(std::make_shared<platform::runtime::Subscription>(
      property.observe([rebuild, derive = std::move(derive), shown](const T& value) {
        Derived now = derive(value);
        if (now == *shown) return;
        *shown = std::move(now);
        rebuild();
      })));
}

template <class T>
void observe(BuildContext& context, const platform::runtime::Published<T>& property) {
  auto rebuild = context.invalidator();
  context.keep(std::make_shared<platform::runtime::Subscription>(property.observe([rebuild](const T&) { rebuild(); })));
}

// A piece of a view that builds again on its own whenever what `derive` makes of a published
// value changes, so that a value that changes often rebuilds only what shows it:
//
//     Live(controls->playhead, [step](std::int64_t p) { return p == step; },
//          [=](bool current) { return cell(step, current); })
//
// `content` runs with what the enclosing view captured when it was last built.
template <class T, class Derived>
struct LiveView {
  const platform::runtime::Published<T>* property;
  std::function<Derived(const T&)> derive;
  std::function<Node(const Derived&)> content;
  Node body(BuildContext& context) const {
    observe(context, *property, derive);
    return content(derive(property->get()));
  }
};

template <class T, class Derive, class Content>
Node Live(const platform::runtime::Published<T>& property, Derive derive, Content content) {
  using Derived = std::decay_t<std::invoke_result_t<Derive&, const T&>>;
  return Node(LiveView<T, Derived>{&property, std::move(derive), std::move(content)});
}

}  // namespace orvek::ui
