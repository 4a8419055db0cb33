// Where the main view places its panels, each handed its inputs. A panel that is not built yet
// shows nothing; its own work replaces its function here.
#include "editor/shell/orvek_view.h"
#include "editor/panels/orvek_effects.h"
#include "editor/panels/orvek_genre_library.h"
#include "editor/panels/orvek_inspector.h"
#include "editor/panels/orvek_macros.h"
#include "editor/panels/orvek_mixer.h"
#include "editor/panels/orvek_pattern_slots.h"
#include "editor/panels/sequencer.h"

using namespace orvek::ui;

Node OrvekView::sequencerPanel(std::vector<std::int64_t> tracks, Binding<std::int64_t> lane, double rowHeight,
                               bool embeddedLabels, double gap) const {
    // The lane binding is the view state's lane, which its rows and velocity bars follow.
    return OrvekSequencer{controls, std::move(tracks), std::move(lane), rowHeight, embeddedLabels, gap, &state->lane};
}

Node OrvekView::inspectorPanel(std::int64_t lane, bool showsTiming, std::function<void(std::int64_t)> onSelect) const {
    // The braces follow the order OrvekInspector expects, with the callback ahead of showsTiming,
    // unlike the parameters above.
    return OrvekInspector{controls, lane, std::move(onSelect), showsTiming};
}

Node OrvekView::macrosPanel(std::int64_t lane, bool compact, std::function<void()> onOpenLibrary) const {
    return OrvekMacros{controls, lane, compact, std::move(onOpenLibrary)};
}

Node OrvekView::mixerPanel(std::vector<std::int64_t> tracks, Node bankPicker) const {
    return OrvekMixer{controls, std::move(tracks), std::move(bankPicker)};
}

Node OrvekView::effectsPanel() const { return OrvekEffects{controls}; }

Node OrvekView::genreLibraryPanel(double width) const {
    // The pick callback can run after this call has returned, so it holds its own copy of the view
    // instead of the this pointer. That copy also keeps the shared view state alive.
    const OrvekView view = *this;
    // The document's slot is read now, while the filter goes in as a binding. A pick ends in
    // loadLibraryEntry, which also moves to the sequencer section.
    return OrvekGenreLibrary{controls->document.get().slot, width, binding(&ViewState::libraryFilter),
                             [view](std::int64_t id, bool useSuggestedKit) { view.loadLibraryEntry(id, useSuggestedKit); }};
}

Node OrvekView::patternSlotsPanel() const {
    // This callback holds the view state weakly, unlike the library's, so a call after the state
    // is gone does nothing.
    std::weak_ptr<ViewState> weak = state;
    return OrvekPatternSlots{controls, [weak] {
                                 auto s = weak.lock();
                                 // Writes only on a real change, so a call while the sequencer is
                                 // already shown leaves the state alone.
                                 if (s && s->section.get() != Section::sequencer) s->section = Section::sequencer;
                             }};
}

void OrvekView::openProject(const std::string& path) const { controls->openProject(path); }
