// The host keeps what each place showed and watched from one round of lifecycle actions to the
// next: actions run only for what appeared, went or changed since the round before, whatever
// was built again in between.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/host.h"

using namespace orvek::ui;

namespace {

enum class Shows { appearing, watching, nothing };

struct Scene {
  std::vector<std::string> log;
  Shows shows = Shows::appearing;
  int value = 1;
  Host host{SizeReader([this](Size) {
              Node x = Text("x");
              if (shows == Shows::appearing)
                x = std::move(x).onAppear([this] { log.push_back("appear"); }).onDisappear([this] { log.push_back("disappear"); });
              if (shows == Shows::watching)
                x = std::move(x).onChange<int>(value, [this](const int& o, const int& n) {
                  log.push_back(std::to_string(o) + "->" + std::to_string(n));
                });
              return VStack({Text("above"), x});
            }),
            {100, 100}};
  void round() {
    host.invalidate();
    host.update();
  }
};

}  // namespace

TEST(LifecycleRounds, ThePlaceStaysWhileWhatItShowsChanges) {
  Scene s;
  s.host.update();
  s.round();
  s.round();
  EXPECT_EQ(s.log, (std::vector<std::string>{"appear"}));
  s.shows = Shows::watching;  // the same place, its actions gone: it disappears
  s.round();
  EXPECT_EQ(s.log, (std::vector<std::string>{"appear", "disappear"}));
  s.value = 2;
  s.round();
  s.round();
  s.value = 3;
  s.round();
  EXPECT_EQ(s.log, (std::vector<std::string>{"appear", "disappear", "1->2", "2->3"}));
  s.shows = Shows::appearing;
  s.round();
  EXPECT_EQ(s.log.back(), "appear");
}

TEST(LifecycleRounds, APlaceThatWentStartsAfreshWhenItComesBack) {
  Scene s;
  s.shows = Shows::watching;
  s.host.update();
  s.shows = Shows::nothing;
  s.round();
  s.value = 5;  // while nothing watches it
  s.round();
  s.shows = Shows::watching;
  s.round();  // watched again from 5: no change
  s.value = 6;
  s.round();
  EXPECT_EQ(s.log, (std::vector<std::string>{"5->6"}));
}
