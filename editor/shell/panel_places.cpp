// Where the main view places its panels, each handed its inputs. A panel that is not built yet
// shows nothing; its own work replaces its function here.
#include "editor/shell/orvek_view.h"
#include "editor/panels/sequencer.h"

using namespace orvek::ui;

Node OrvekView::takeBar(bool) const { return Empty(); }

Node OrvekView::samplePadView(std::vector<OrvekSamplePadState>, std::int64_t, SamplePadActions) const { return Empty(); }

Node OrvekView::sliceView(const OrvekControls::SliceRequest&, std::function<platform::runtime::Task<bool>()>,
                          std::function<void(OrvekAudioSlice)>, double, double, double) const {
    return Empty();
}

Node OrvekView::sequencerPanel(std::vector<std::int64_t> tracks, Binding<std::int64_t> lane, double rowHeight,
                               bool embeddedLabels, double gap) const {
    return OrvekSequencer{controls, std::move(tracks), std::move(lane), rowHeight, embeddedLabels, gap};
}

Node OrvekView::inspectorPanel(std::int64_t, bool, std::function<void(std::int64_t)>) const { return Empty(); }

Node OrvekView::macrosPanel(std::int64_t, bool, std::function<void()>) const { return Empty(); }

Node OrvekView::mixerPanel(std::vector<std::int64_t>, Node) const { return Empty(); }

Node OrvekView::effectsPanel() const { return Empty(); }

Node OrvekView::genreLibraryPanel(double) const { return Empty(); }

Node OrvekView::patternSlotsPanel() const { return Empty(); }

void OrvekView::saveProject() const {}

void OrvekView::openProject(const std::string& path) const { controls->openProject(path); }
