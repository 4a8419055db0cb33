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
// The subscription lasts while the view is built: a build that observes the same value the same
// way takes it up again, one that no longer does lets it go, and a view no longer built stops
// listening.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/observable.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

namespace orvek::ui {

namespace detail {

// What a view keeps to hear of outside state: it builds the view again. A view's next build
// takes it up again where it observes the same source the same way, so that a view built again
// subscribes only once.
struct Watch {
  std::weak_ptr<Invalidator> invalidator;
  std::string path;
  platform::runtime::Subscription subscription;  // last: let go of first
  // Nothing of the watch is used after this: building again may let go of it.
  void rebuild() const {
    if (auto i = invalidator.lock()) i->invalidate(path);
  }
};

template <class W>
std::shared_ptr<W> watchFor(BuildContext& context, const void* source, bool& fresh) {
  auto watch = context.reclaim<W>(source);
  // A watch of an object gone is none, though a new one may stand at its address.
  fresh = !watch || !watch->subscription.active();
  if (!watch) {
    watch = std::make_shared<W>();
    watch->invalidator = context.hostInvalidator();
    watch->path = context.path();
    context.keep(watch, source);
  }
  return watch;
}

struct ObjectWatch : Watch {
  std::vector<const void*> ignored;
};

inline void observeObject(BuildContext& context, const platform::runtime::ObservableObject& object,
                          std::span<const void* const> ignored) {
  bool fresh = false;
  auto watch = watchFor<ObjectWatch>(context, &object, fresh);
  if (!fresh && std::ranges::equal(watch->ignored, ignored)) return;
  watch->ignored.assign(ignored.begin(), ignored.end());
  ObjectWatch* w = watch.get();
  watch->subscription = watch->ignored.empty() ? object.observe([w] { w->rebuild(); })
                                               : object.observeExcept(watch->ignored, [w] { w->rebuild(); });
}

template <class T, class Derive, class Derived>
struct DerivedWatch : Watch {
  std::optional<Derive> derive;
  std::optional<Derived> shown;
};

}  // namespace detail

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object) {
  detail::observeObject(context, object, {});
}

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object,
                    std::initializer_list<const void*> ignored) {
  detail::observeObject(context, object, std::span(ignored.begin(), ignored.size()));
}

inline void observe(BuildContext& context, const platform::runtime::ObservableObject& object,
                    const std::vector<const void*>& ignored) {
  detail::observeObject(context, object, ignored);
}

template <class T, class Derive>
void observe(BuildContext& context, const platform::runtime::Published<T>& property, Derive derive) {
  using Derived = std::decay_t<std::invoke_result_t<Derive&, const T&>>;
  using W = detail::DerivedWatch<T, Derive, Derived>;
  bool fresh = false;
  auto watch = detail::watchFor<W>(context, &property, fresh);
  watch->derive.reset();
  watch->derive.emplace(std::move(derive));
  watch->shown.reset();
  watch->shown.emplace((*watch->derive)(property.get()));
  if (!fresh) return;
  W* w = watch.get();
  watch->subscription = property.observe([w](const T& value) {
    Derived now = (*w->derive)(value);
    if (now == *w->shown) return;
    *w->shown = std::move(now);
    w->rebuild();
  });
}

template <class T>
void observe(BuildContext& context, const platform::runtime::Published<T>& property) {
  bool fresh = false;
  auto watch = detail::watchFor<detail::Watch>(context, &property, fresh);
  if (!fresh) return;
  detail::Watch* w = watch.get();
  watch->subscription = property.observe([w](const T&) { w->rebuild(); });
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
