// The editor's one top-level view: the header bar, the live-take bar, the section tab bar and a
// scrolling area showing one of five sections, laid out from the width it is given. It keeps the
// editor's view state and the poll timer; everything else comes from the controller.
//
//   auto controls = std::make_shared<OrvekControls>(engine, true, std::nullopt, start);
//   orvek::ui::Host host(OrvekView(controls), {1280, 720});
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controls.h"
#include "editor/panels/orvek_library_entry.h"
#include "editor/shell/take_file.h"
#include "platform/runtime/observable.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/node.h"
#include "platform/ui/presentation_types.h"
#include "platform/ui/state.h"

class OrvekView {
public:
    enum class Section { sequencer, kit, mixer, fx, patterns };
    static constexpr std::array<Section, 5> sections{Section::sequencer, Section::kit, Section::mixer, Section::fx,
                                                     Section::patterns};
    static std::string rawValue(Section section);
    // The section with this raw value ("Sequencer", "Kit", "Mixer", "FX", "Patterns"), else none.
    static std::optional<Section> section(std::string_view rawValue);

    enum class PatternSection { library, slots };
    static std::string rawValue(PatternSection section);

    // The view state. It lives as long as the view (and every copy of it) and is not saved.
    class ViewState final : public platform::runtime::ObservableObject {
    public:
        template <class T>
        using Published = platform::runtime::Published<T>;

        Published<Section> section{*this, Section::sequencer};
        Published<PatternSection> patternSection{*this, PatternSection::library};
        Published<OrvekLibraryFilter> libraryFilter{*this, OrvekLibraryFilter{}};
        Published<std::int64_t> bank{*this, 0}; // 0 A, 1 B, 2 Acid, 3 Samples
        Published<std::int64_t> lane{*this, 3}; // 0 to 24
        Published<bool> showTempo{*this, false};
        Published<bool> exporting{*this, false};
        Published<bool> importing{*this, false};
        Published<std::optional<OrvekTakeFile>> presentedDocument{*this, std::nullopt};
        Published<orvek::ui::FileType> projectFileType{*this, orvek::ui::FileType::json()};
        Published<orvek::ui::FileType> takeFileType{*this, orvek::ui::FileType::midi()};
        Published<bool> choosingSample{*this, false};
        Published<std::int64_t> sampleToImport{*this, 0};
        Published<bool> clearingSample{*this, false};
        Published<bool> exportingTake{*this, false};
        Published<bool> importingTake{*this, false};
        Published<bool> namingTake{*this, false};
        Published<bool> discardingTake{*this, false};
        Published<std::string> takeName{*this, {}};
        Published<std::optional<OrvekTakeFile>> takeFile{*this, std::nullopt};

    private:
        friend class OrvekView;
        std::vector<platform::runtime::Subscription> rules;
        std::int64_t shownLane = 3; // the lane the lane-follow rule saw last
    };

    // Built from the controller alone: every view-state field starts at its initial value and
    // the poll timer is made, to start when the view first appears.
    explicit OrvekView(std::shared_ptr<OrvekControls> controls);

    std::shared_ptr<OrvekControls> controls;
    std::shared_ptr<ViewState> state;

    // The poll timer: every 1/24 second on the main run loop, it calls OrvekControls::poll.
    class Refresh {
    public:
        static constexpr std::chrono::nanoseconds period = std::chrono::nanoseconds(std::chrono::seconds(1)) / 24;
        // Starts ticking on the first call; later calls change nothing.
        void connect(std::weak_ptr<OrvekControls> controls);
        bool isConnected() const { return timer.isActive(); }

    private:
        platform::runtime::Timer timer;
    };
    std::shared_ptr<Refresh> refresh;

    // The smallest size at which every part of the editor is whole; the windows keep to it.
    static constexpr orvek::ui::Size minimumSize{340, 480};

    // Width classes of the width W the view is given.
    static bool isCompact(double width) { return width < 620; }
    static bool isWide(double width) { return width >= 980; }

    // The lanes of the selected bank, handed to the panels.
    std::vector<std::int64_t> bankTracks() const;
    static std::vector<std::int64_t> bankTracks(std::int64_t bank, Section section);

    // Sizes of the Sequencer layout for the root's size and the current pattern's length.
    struct SequencerLayout {
        bool wide = false;
        double inner = 0;         // the width the cards share
        double height = 0;        // H': the cards' height
        double rowHeight = 44;    // of the sequencer and the voice strips
        double laneColumnWidth = 0;
        double inspectorWidth = 0;
        static SequencerLayout of(orvek::ui::Size size, std::int64_t patternLength);
    };

    // The inspector's onSelect: the bank of the lane, then the lane.
    void selectLane(std::int64_t lane) const;
    // The macros' onOpenLibrary: the genre library in the Patterns section.
    void openLibrary() const;
    // Whether the Samples bank screen replaces the Sequencer layout.
    bool showsSampleBankScreen() const;
    // A part that shows the selected lane: it builds again on its own when the lane changes.
    orvek::ui::Node followingLane(std::function<orvek::ui::Node(std::int64_t lane)> content) const;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

    // --- Parts of the view, each a function of the view state and the controller ---
    orvek::ui::Node root(orvek::ui::Size size) const;
    orvek::ui::Node header(bool compact) const;
    orvek::ui::Node headerContainer(bool compact) const;
    orvek::ui::Node sectionTabBar(bool compact) const;
    orvek::ui::Node scrollingContent(orvek::ui::Size size) const;
    orvek::ui::Node sectionContent(orvek::ui::Size size) const;
    orvek::ui::Node sequencerLayout(orvek::ui::Size size) const;
    orvek::ui::Node sampleBankScreenSection(bool wide) const;
    orvek::ui::Node presentations(orvek::ui::Node content) const;

    // --- The panels, each handed its inputs; a panel that is not built yet shows nothing ---
    orvek::ui::Node takeBar(bool compact) const;
    std::vector<orvek::ui::Node> sectionTabs(bool compact) const;
    orvek::ui::Node bankPicker() const;
    orvek::ui::Node laneColumn(double rowHeight) const;
    orvek::ui::Node kitTitleRow() const;
    orvek::ui::Node laneGrid() const;
    std::vector<orvek::ui::Node> macroRow(double inner) const;
    orvek::ui::Node kitPane(double width) const;
    orvek::ui::Node patternsPane(double width) const;
    orvek::ui::Node sampleBankScreen(bool wide, orvek::ui::Node samplePadView) const;

    // --- Pieces of the section panes ---
    // "ACID" for lane 16, else A1 to A8 for lanes 0 to 7 and B1 to B8 for lanes 8 to 15.
    static std::string laneShortName(std::int64_t lane);
    // The bank's lanes, keeping the lane when it is one of them, else selecting the first.
    void selectBank(std::int64_t bank) const;
    // A lane pad's tap: bank and lane of the pad, then the controller's lane hit.
    void laneCellTapped(std::int64_t lane) const;
    // The library's onLoad: loads the entry into the current slot, then shows the sequencer.
    void loadLibraryEntry(std::int64_t id, bool useSuggestedKit) const;
    // Whether a lane pad is lit: the playhead runs and the lane holds a level at its step.
    bool laneLit(std::int64_t lane) const;
    bool laneLit(std::int64_t lane, std::int64_t step) const;
    orvek::ui::Node sectionTab(Section section) const;
    orvek::ui::Node bankButton(std::int64_t bank) const;
    orvek::ui::Node laneCell(std::int64_t lane, bool compact) const;
    orvek::ui::Node laneCell(std::int64_t lane, bool compact, bool lit) const;
    orvek::ui::Node laneCells(bool compact) const;
    orvek::ui::Node voiceStrip(std::int64_t lane, double height) const;
    orvek::ui::Node kitCard() const;
    orvek::ui::Node patternSectionTab(PatternSection section) const;
    orvek::ui::Node samplePadTools(std::int64_t pad) const;
    // The Patterns section's two contents, each a panel of its own.
    orvek::ui::Node genreLibraryPanel(double width) const;
    orvek::ui::Node patternSlotsPanel() const;
    // What the sample bank view reports, wired to the view state and the controller.
    struct SamplePadActions {
        std::function<void(std::int64_t pad)> onSelect, onTrigger, onStop, onImport;
        std::function<void(std::int64_t pad, bool down)> onGate;
        std::function<void(std::int64_t pad, const OrvekSamplePadEdit& edit)> onEdit;
    };
    SamplePadActions samplePadActions() const;
    orvek::ui::Node samplePadView(std::vector<OrvekSamplePadState> pads, std::int64_t selectedPad,
                                  SamplePadActions actions) const;
    // The slice sheet's content for a request: the slice picker with a new audition, the
    // selection starting at `start` seconds and `length` long, at least `minimumLength`.
    orvek::ui::Node sliceView(const OrvekControls::SliceRequest& request,
                              std::function<platform::runtime::Task<bool>()> enableAudio,
                              std::function<void(OrvekAudioSlice slice)> onImport, double start, double length,
                              double minimumLength) const;
    orvek::ui::Node sequencerPanel(std::vector<std::int64_t> tracks, orvek::ui::Binding<std::int64_t> lane,
                                   double rowHeight, bool embeddedLabels, double gap) const;
    orvek::ui::Node inspectorPanel(std::int64_t lane, bool showsTiming, std::function<void(std::int64_t)> onSelect) const;
    orvek::ui::Node macrosPanel(std::int64_t lane, bool compact, std::function<void()> onOpenLibrary) const;
    orvek::ui::Node mixerPanel(std::vector<std::int64_t> tracks, orvek::ui::Node bankPicker) const;
    orvek::ui::Node effectsPanel() const;
    // Project save (the header's save icon) and open (the project importer's success).
    void saveProject() const;
    void openProject(const std::string& path) const;

    // --- The live-take bar's parts and the take file flows (take_bar.cpp, file_flows.cpp) ---
    orvek::ui::Node takeDialogs() const;
    std::vector<orvek::ui::MenuItem> takesMenu(bool busy) const;
    // Builds the active take's file in the background (with audio: a take package), then
    // presents the take exporter; without an active take nothing happens.
    void exportTake(bool withAudio) const;
    // Every exporter's completion: a failure becomes audioError.
    void exportCompleted(const orvek::ui::FileResult& result) const;
    // The take and project importers' completion: a failure becomes audioError, a chosen file
    // goes to `open`.
    void importCompleted(const orvek::ui::FileResult& result,
                         const std::function<void(OrvekControls&, std::filesystem::path)>& open) const;

    // A two-way binding to a field of the view state.
    template <class T>
    orvek::ui::Binding<T> binding(platform::runtime::Published<T> ViewState::*field) const {
        std::weak_ptr<ViewState> weak = state;
        return {[weak, field] {
                    auto s = weak.lock();
                    return s ? ((*s).*field).get() : T{};
                },
                [weak, field](T value) {
                    auto s = weak.lock();
                    if (s && !(((*s).*field).get() == value)) (*s).*field = std::move(value);
                }};
    }

private:
    void installRules();
};
