// The Patterns section: the Library and Pattern slots sub-tabs over the genre library or the
// slot list.
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_tab.h"

using namespace orvek::ui;

Node OrvekView::patternSectionTab(PatternSection section) const {
    // The action holds the view state weakly, so a stored tab does not keep it alive, and it
    // writes the section only when another one is shown.
    std::weak_ptr<ViewState> weak = state;
    return PelmarTab{rawValue(section), state->patternSection.get() == section, OrvekPalette::accentOrange,
                     [weak, section] {
                         auto s = weak.lock();
                         if (s && s->patternSection.get() != section) s->patternSection = section;
                     }};
}

void OrvekView::loadLibraryEntry(std::int64_t id, bool useSuggestedKit) const {
    controls->loadLibraryPattern(id, useSuggestedKit);
    // The load is requested first, then the sequencer is brought up to show it. No result of the
    // load is looked at here, so the section changes either way.
    if (state->section.get() != Section::sequencer) state->section = Section::sequencer;
}

Node OrvekView::patternsPane(double width) const {
    Node tabs = HStack({patternSectionTab(PatternSection::library), patternSectionTab(PatternSection::slots), Spacer()},
                       3, VAlign::center)
                    .padding(EdgeInsets{0, 8, 0, 0})
                    .background(Fill(OrvekPalette::panel, Shape::roundedRectangle(8, CornerStyle::continuous)))
                    .accessibilityIdentifier("orvek-pattern-tabs");
    // Only the chosen sub-tab's panel is built. Any section other than the library falls through
    // to the slot list, so a new section would need its own branch here.
    Node content = state->patternSection.get() == PatternSection::library
                       ? genreLibraryPanel(width)
                       : VStack({patternSlotsPanel()}, 9, HAlign::leading);
    return VStack({tabs, content}, 9, HAlign::leading).accessibilityIdentifier("orvek-patterns-pane");
}
