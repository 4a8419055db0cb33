// Checks that a host built only some views again after a change shows what a whole build
// shows: the same drawings and the same accessibility elements (place, label, value, traits,
// frame). A view that missed a change it shows fails it.
//
//   controls->toggleMute(2);
//   host->update();
//   whole_build_check::expectAsAWholeBuild<OrvekSequencer>(*host, "a lane muted");
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/host.h"

namespace whole_build_check {

struct Shown {
    std::vector<orvek::ui::DrawRecord> drawings;
    std::vector<std::string> elements; // one line for each, in tree order
};

inline void describe(const orvek::ui::Element& element, std::vector<std::string>& out) {
    for (const orvek::ui::Element& e : element.children()) {
        const orvek::ui::Rect f = e.frame();
        out.push_back(e.path() + " | " + e.label() + " | " + e.value() + " | " + std::to_string(e.traits()) + " | " +
                      std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) + "x" +
                      std::to_string(f.height));
        describe(e, out);
    }
}

// What a host shows whose root is a view of type View.
template <class View>
Shown shown(orvek::ui::Host& host) {
    Shown s{host.drawings(), {}};
    describe(orvek::ui::Element(&host, "/" + orvek::ui::viewTypeTag(typeid(View).name())), s.elements);
    return s;
}

// Builds everything again and compares; stops the test at the first difference.
template <class View>
void expectAsAWholeBuild(orvek::ui::Host& host, const std::string& what) {
    host.update();
    const Shown narrow = shown<View>(host);
    host.invalidate();
    host.update();
    const Shown whole = shown<View>(host);
    ASSERT_FALSE(whole.elements.empty()) << what;
    ASSERT_EQ(narrow.elements.size(), whole.elements.size()) << what;
    for (std::size_t i = 0; i < whole.elements.size(); ++i) {
        ASSERT_EQ(narrow.elements[i], whole.elements[i]) << what;
    }
    ASSERT_EQ(narrow.drawings.size(), whole.drawings.size()) << what;
    for (std::size_t i = 0; i < whole.drawings.size(); ++i) {
        ASSERT_TRUE(narrow.drawings[i].drawsLike(whole.drawings[i]))
            << what << ": record " << i << " of " << *whole.drawings[i].owner;
    }
}

} // namespace whole_build_check
