/*
 * Assembles the whole editor from the view state and the controller, and keeps the selected
 * section, bank and lane consistent. body declares what triggers a rebuild, reads the size and
 * passes it to root, which stacks the bars above a scrolling area filled by the chosen section.
 * presentations wraps the result with the slice sheet, the error alert and the project file
 * dialogs. Copies of the view captured in callbacks share the same controller, state and timer.
 * The rules installed by the constructor react to later writes of section and lane, so the order
 * in which those fields are written matters.
 */
#include "editor/shell/orvek_view.h"

#include <algorithm>
#include <tuple>

#include "editor/panels/document_reads.h"
#include "editor/panels/sequencer.h"
#include "editor/samples/orvek_sample_pad_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_panel.h"
#include "platform/ui/font.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

struct SectionName {
    OrvekView::Section section;
    const char* raw;
};

// Both directions of the raw value conversion read this table. A section without a row here would
// get an empty raw value and could not be found by name.
constexpr SectionName sectionNames[] = {
    {OrvekView::Section::sequencer, "Sequencer"}, {OrvekView::Section::kit, "Kit"},
    {OrvekView::Section::mixer, "Mixer"},         {OrvekView::Section::fx, "FX"},
    {OrvekView::Section::patterns, "Patterns"},
};

// The controller's audio start, for as long as the controller exists.
platform::runtime::Task<bool> enableAudioOf(std::weak_ptr<OrvekControls> weak) {
    // The locked pointer lives in the coroutine's frame, so the controller stays alive while the
    // audio start is suspended. If the controller is already gone, the result is false.
    auto controller = weak.lock();
    if (!controller) co_return false;
    co_return co_await controller->enableAudio();
}

// A 1-point hairline rule along the bottom edge of a bar.
Node bottomRule(Node bar) {
    return bar.overlay(Fill(OrvekPalette::hairline).frame(std::nullopt, 1), Alignment::bottom());
}

} // namespace

std::string OrvekView::rawValue(Section section) {
    for (const SectionName& name : sectionNames) {
        if (name.section == section) return name.raw;
    }
    return {};
}

// The match is exact, including case: "FX" gives the fx section, while "fx" gives none.
std::optional<OrvekView::Section> OrvekView::section(std::string_view rawValue) {
    for (const SectionName& name : sectionNames) {
        if (rawValue == name.raw) return name.section;
    }
    return std::nullopt;
}

std::string OrvekView::rawValue(PatternSection section) {
    return section == PatternSection::library ? "Library" : "Pattern slots";
}

OrvekView::OrvekView(std::shared_ptr<OrvekControls> controls)
    : controls(std::move(controls)), state(std::make_shared<ViewState>()), refresh(std::make_shared<Refresh>()) {
    // In this body the name controls means the constructor's parameter, which has been moved from.
    // installRules is a separate method and so reads the member.
    installRules();
}

void OrvekView::installRules() {
    // The state owns these subscriptions, so they hold it weakly; a strong pointer would form a
    // cycle and the state would never be freed. The hosted flag is read once here, and a later
    // change to it would not reach the lane rule.
    std::weak_ptr<ViewState> weak = state;
    const bool hosted = controls->hosted;
    // Leaving the Sequencer section with the Samples bank selected returns to bank A, lane 0.
    state->rules.push_back(state->section.observe([weak](const Section& section) {
        auto s = weak.lock();
        if (!s || section == Section::sequencer || s->bank.get() != 3) return;
        s->bank = 0;
        s->lane = 0;
    }));
    // While the Sequencer layout is shown, a new lane brings its bank along.
    state->rules.push_back(state->lane.observe([weak, hosted](const std::int64_t& lane) {
        auto s = weak.lock();
        // The last lane is recorded in every section, even where the bank is left alone, so a
        // repeated write of the same lane does not pull the bank back.
        if (!s || lane == s->shownLane) return;
        s->shownLane = lane;
        const bool sequencerLayout = s->section.get() == Section::sequencer && (hosted || s->bank.get() != 3);
        // Whole-number division gives the bank: lane 9 goes to bank 1 and lane 16 to bank 2. The
        // rule keeps out while the Samples bank screen is up, because lane 17 also divides to 2
        // and would switch that screen to the Acid bank.
        if (sequencerLayout && lane / 8 != s->bank.get()) s->bank = lane / 8;
    }));
}

void OrvekView::Refresh::connect(std::weak_ptr<OrvekControls> controls) {
    // The view can appear more than once; an active timer is kept, so polling does not restart.
    if (timer.isActive()) return;
    // The timer holds the controller weakly and does not prolong its life. A tick after the
    // controller is gone does nothing.
    timer = platform::runtime::RunLoop::main().every(period, [controls] {
        if (auto c = controls.lock()) c->poll();
    });
}

// Banks 0 and 1 give lanes 0 to 7 and 8 to 15, and bank 2 gives lane 16 alone. Bank 3 depends on
// the section: lanes 17 to 24 in the Sequencer, lanes 0 to 7 elsewhere.
std::vector<std::int64_t> OrvekView::bankTracks(std::int64_t bank, Section section) {
    std::int64_t first = 8 * bank;
    std::int64_t count = 8;
    if (bank == 2) {
        first = 16;
        count = 1;
    } else if (bank == 3) {
        first = section == Section::sequencer ? 17 : 0;
    }
    std::vector<std::int64_t> lanes;
    for (std::int64_t i = 0; i < count; ++i) lanes.push_back(first + i);
    return lanes;
}

std::vector<std::int64_t> OrvekView::bankTracks() const { return bankTracks(state->bank.get(), state->section.get()); }

OrvekView::SequencerLayout OrvekView::SequencerLayout::of(Size size, std::int64_t patternLength) {
    SequencerLayout layout;
    layout.wide = isWide(size.width);
    // The width stops growing at 1600, where both branches give 1584, so there is no jump at the
    // limit. The floor of 1 keeps it positive for very narrow sizes.
    layout.inner = size.width > 1600 ? 1584 : std::max(size.width - 16, 1.0);
    // A root height of 720 gives cards of 415. Heights up to 712 stay at 407, and heights from 825
    // stay at 520.
    layout.height = std::min(std::max(size.height - 305, 407.0), 520.0);
    // Eight rows share what the sequencer card leaves after its header, step numbers, page
    // arrows and velocity bars (and the rows' gaps).
    const double k = OrvekSequencer::preferredHeight(8, 0, false, 3, patternLength, layout.inner);
    // The value k is the panel's height with eight rows of zero height, so the remainder divided
    // by eight is one row. If k were 95, a card of 415 would leave 320, or 40 a row. Eight rows
    // are assumed for every bank, so the row height does not change when the bank does.
    layout.rowHeight = layout.wide ? std::min((layout.height - k) * 0.125, 44.0) : 44;
    // At a width of 1280 the inner width is 1264: the lane column reaches its cap of 292, and the
    // inspector gets about 312.
    layout.laneColumnWidth = std::min(0.232 * layout.inner, 292.0);
    layout.inspectorWidth = std::min(0.247 * layout.inner, 314.0);
    return layout;
}

void OrvekView::selectLane(std::int64_t lane) const {
    // The bank goes first, so the lane rule finds bank and lane already matching when the second
    // write triggers it. Writing the bank here also moves it outside the Sequencer section, where
    // that rule leaves it alone.
    state->bank = lane / 8;
    state->lane = lane;
}

void OrvekView::openLibrary() const {
    // The library is chosen before the section changes, so whatever reacts to the section finds
    // the right Patterns tab already set.
    state->patternSection = PatternSection::library;
    state->section = Section::patterns;
}

Node OrvekView::followingLane(std::function<Node(std::int64_t)> content) const {
    // body leaves the selected lane out of what it observes. Content that shows the lane has to be
    // built through here or observe it by itself, or it would keep showing the old one.
    return Live(state->lane, [](std::int64_t lane) { return lane; }, std::move(content));
}

bool OrvekView::showsSampleBankScreen() const {
    // The lane rule in installRules tests the opposite of this within the Sequencer section; the
    // two conditions have to change together.
    return !controls->hosted && state->section.get() == Section::sequencer && state->bank.get() == 3;
}

Node OrvekView::body(BuildContext& context) const {
    // What shows the playhead, the meter, the sounding pads and the steps follows them on its own.
    observe(context, *controls,
            {&controls->playhead, &controls->level, &controls->playingSamplePads, &controls->document, &controls->undo,
             &controls->redo});
    // The header, the lane column and the section layouts read these of the document.
    observe(context, controls->document, [](const OrvekDocument& d) {
        // Only a change in one of these values rebuilds the root for a document change, so an edit
        // that leaves them equal does not. A part built by the root that starts to read another
        // document field needs it added here, unless it observes that field itself.
        return std::tuple(d.followsHost, d.kit, d.tempo, d.slot, document_reads::currentLength(d), d.sound.muted,
                          d.sound.solo, d.samplePads);
    });
    // Undo and Redo are enabled while they hold an entry.
    observe(context, controls->undo, [](const std::vector<OrvekControls::GridEdit>& edits) { return edits.empty(); });
    observe(context, controls->redo, [](const std::vector<OrvekControls::GridEdit>& edits) { return edits.empty(); });
    // What shows the selected lane follows it on its own.
    observe(context, *state, {&state->lane});
    const OrvekView view = *this;
    std::weak_ptr<OrvekControls> weakControls = controls;
    std::shared_ptr<Refresh> timer = refresh;
    return presentations(SizeReader([view](Size size) { return view.root(size); }))
        .onAppear([timer, weakControls] { timer->connect(weakControls); });
}

Node OrvekView::root(Size size) const {
    const bool compact = isCompact(size.width);
    // The bars span the width they are given, even where their content is wider.
    const auto spanning = [&size](Node bar) { return bar.frame(size.width, std::nullopt).clipped(); };
    // The regular header where its one row fits, else the compact one with two rows.
    Node header = compact ? headerContainer(true) : FirstThatFits({headerContainer(false), headerContainer(true)});
    std::vector<Node> rows; // grown from empty: GCC 12 at -O3 misreads a one-element list here
    rows.reserve(4);
    rows.push_back(spanning(header));
    // A hosted editor has no take bar and so three rows; otherwise there are four, which is what
    // the reserve allows for. Only the last row scrolls.
    if (!controls->hosted) rows.push_back(spanning(takeBar(compact)));
    rows.push_back(spanning(sectionTabBar(compact)));
    rows.push_back(ScrollView(scrollingContent(size), Axis::vertical, true).accessibilityIdentifier("orvek-scroll-area"));
    return VStack(std::move(rows), 0, HAlign::center)
        .frame(FlexFrame{.maxWidth = kInfinity, .maxHeight = kInfinity, .alignment = Alignment::top()})
        .foreground(OrvekPalette::textPrimary)
        .font(Font::system(12, FontWeight::medium))
        .tint(OrvekPalette::accentOrange)
        .background(Fill(OrvekPalette::background));
}

Node OrvekView::headerContainer(bool compact) const {
    const Paint gradient = Paint::linear({OrvekPalette::panel.opacity(0.6), OrvekPalette::background},
                                         UnitPoint::top(), UnitPoint::bottom());
    const EdgeInsets insets = compact ? EdgeInsets{6, 10, 6, 10} : EdgeInsets{10, 18, 10, 18};
    // The padding sits inside the frame, so the minimum of 58 or 96 includes the insets. The rule
    // is added outside both and runs along the bar's outer edge.
    return bottomRule(header(compact)
                          .padding(insets)
                          .frame(FlexFrame{.minHeight = compact ? 96.0 : 58.0})
                          .background(Fill(gradient)))
        .drawingGroup()
        .accessibilityIdentifier("orvek-header");
}

Node OrvekView::sectionTabBar(bool compact) const {
    return bottomRule(HStack(sectionTabs(compact), compact ? 0.0 : 7.0, VAlign::center)
                          .padding(EdgeInsets{0, 8, 0, 0})
                          .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 38, .maxHeight = 38,
                                           .alignment = Alignment::leading()})
                          .background(Fill(OrvekPalette::well)))
        .drawingGroup()
        .accessibilityIdentifier("orvek-section-tab-bar");
}

Node OrvekView::scrollingContent(Size size) const {
    const bool wide = isWide(size.width);
    const EdgeInsets insets = wide ? EdgeInsets{14, 8, 14, 8} : EdgeInsets{8, 10, 8, 10};
    // The inner frame caps the content at 1600 and the outer one fills the width. At a width of
    // 2000 the panels stay at 1600 while the scrolling area still spans everything.
    return VStack({sectionContent(size)}, 8, HAlign::center)
        .frame(FlexFrame{.maxWidth = 1600})
        .padding(insets)
        .frame(FlexFrame{.maxWidth = kInfinity})
        .accessibilityIdentifier("orvek-section-content");
}

Node OrvekView::sectionContent(Size size) const {
    switch (state->section.get()) {
    case Section::sequencer:
        if (showsSampleBankScreen()) {
            const OrvekView view = *this;
            const bool wide = isWide(size.width);
            // The sample screen derives its pad from the selected lane, so it has to be rebuilt
            // when the lane changes.
            return followingLane([view, wide](std::int64_t) { return view.sampleBankScreenSection(wide); });
        }
        return sequencerLayout(size);
    case Section::kit: return VStack({kitPane(size.width)}, 10, HAlign::leading);
    case Section::mixer: return mixerPanel(bankTracks(), HStack({bankPicker()}, 3, VAlign::center));
    case Section::fx: return effectsPanel();
    case Section::patterns: return VStack({patternsPane(size.width)}, 9, HAlign::leading);
    }
    // Each section returns above; this line only answers for a value outside the enum.
    return Empty();
}

Node OrvekView::sequencerLayout(Size size) const {
    const SequencerLayout layout = SequencerLayout::of(size, controls->currentGrid().length);
    const OrvekView view = *this;
    auto onSelect = [view](std::int64_t chosen) { view.selectLane(chosen); };
    auto onOpenLibrary = [view] { view.openLibrary(); };
    if (layout.wide) {
        // The lane column takes the same row height as the sequencer panel beside it, so each
        // lane's strip can line up with its steps.
        Node laneCard = VStack({laneColumn(layout.rowHeight)}, 6, HAlign::leading)
                            .padding(9)
                            .frame(layout.laneColumnWidth, layout.height, Alignment::top())
                            .modifier(PelmarPanel{})
                            .accessibilityIdentifier("orvek-lane-column-card");
        // The panel writes the lane through the binding, and the lane rule then brings the bank
        // along; the inspector calls selectLane, which sets both. This card takes the width the
        // other two leave: at 1280, about 644 after the side cards and two gaps of 8.
        Node sequencerCard = sequencerPanel(bankTracks(), binding(&ViewState::lane), layout.rowHeight, false, 3)
                                 .frame(FlexFrame{.minWidth = 370, .maxWidth = kInfinity, .minHeight = layout.height,
                                                  .maxHeight = layout.height, .alignment = Alignment::top()})
                                 .modifier(PelmarPanel{})
                                 .accessibilityIdentifier("orvek-sequencer-card");
        Node inspectorCard = followingLane([view, onSelect](std::int64_t lane) { return view.inspectorPanel(lane, true, onSelect); })
                                 .frame(layout.inspectorWidth, layout.height, Alignment::top())
                                 .modifier(PelmarPanel{})
                                 .accessibilityIdentifier("orvek-inspector-card");
        return VStack({HStack({laneCard, sequencerCard, inspectorCard}, 8, VAlign::top),
                       HStack(macroRow(layout.inner), 8, VAlign::top)},
                      14, HAlign::center)
            .accessibilityIdentifier("orvek-sequencer-layout");
    }
    const double width = std::max(size.width, 0.0);
    // Below 980 the panels are stacked and the rows have a fixed height. There is no lane column
    // here, so the sequencer panel embeds the labels and the lane pads are added below it.
    return VStack({HStack({kitTitleRow()}).paddingHorizontal(8),
                   sequencerPanel(bankTracks(), binding(&ViewState::lane), 44, true, 3).modifier(PelmarPanel{}),
                   laneGrid(),
                   followingLane([view, onSelect](std::int64_t lane) { return view.inspectorPanel(lane, false, onSelect); })
                       .modifier(PelmarPanel{}),
                   followingLane([view, width, onOpenLibrary](std::int64_t lane) {
                       // The macros panel has its own limit of 700, apart from the 620 that
                       // isCompact uses. At 650 the header is regular in class but this panel is
                       // already compact.
                       return view.macrosPanel(lane, width < 700, onOpenLibrary);
                   }).modifier(PelmarPanel{})},
                  8, HAlign::center)
        .accessibilityIdentifier("orvek-sequencer-layout");
}

OrvekView::SamplePadActions OrvekView::samplePadActions() const {
    std::weak_ptr<OrvekControls> weak = controls;
    std::weak_ptr<ViewState> weakState = state;
    // Turns an operation on the controller into a callback that locks the weak pointer on each
    // call and drops the call if the controller is gone. The arguments are taken by value, so the
    // operation works on its own copies.
    auto withControls = [weak](auto operation) {
        return [weak, operation](auto... arguments) {
            if (auto c = weak.lock()) operation(*c, arguments...);
        };
    };
    SamplePadActions actions;
    actions.onSelect = [weakState](std::int64_t pad) {
        // Pads 0 to 7 are lanes 17 to 24. Only the lane is written, because selectLane would
        // compute bank 2 for lane 17 and leave the Samples bank.
        if (auto s = weakState.lock()) s->lane = pad + 17;
    };
    actions.onTrigger = withControls([](OrvekControls& c, std::int64_t pad) { c.triggerSamplePad(pad); });
    actions.onStop = withControls([](OrvekControls& c, std::int64_t pad) { c.stopSamplePad(pad); });
    actions.onGate = withControls([](OrvekControls& c, std::int64_t pad, bool down) { c.gateSamplePad(pad, down); });
    actions.onImport = [weakState](std::int64_t pad) {
        if (auto s = weakState.lock()) {
            // The pad is stored before the importer opens, since the importer's completion reads
            // it to know where the file goes.
            s->sampleToImport = pad;
            s->choosingSample = true;
        }
    };
    actions.onEdit = withControls(
        [](OrvekControls& c, std::int64_t pad, const OrvekSamplePadEdit& edit) { c.editSamplePad(pad, edit); });
    return actions;
}

Node OrvekView::sampleBankScreenSection(bool wide) const {
    // The selected lane may lie outside the sample lanes, so the pad is clamped: lane 3 gives pad
    // 0, lane 20 gives pad 3 and lane 24 gives pad 7.
    const std::int64_t pad = std::min<std::int64_t>(std::max<std::int64_t>(state->lane.get() - 17, 0), 7);
    std::weak_ptr<OrvekControls> weak = controls;
    std::weak_ptr<ViewState> weakState = state;
    // The audio importer hangs on a clear view of zero size behind the screen.
    Node importer = Empty().frame(0, 0).fileImporter(
        binding(&ViewState::choosingSample), {OrvekSamplePadView::importableAudio()}, false,
        [weak, weakState](const FileResult& result) {
            // The dialog can outlive the view, so both pointers are checked again on completion. A
            // failure goes to audioError, which the alert in presentations shows; a result without
            // a path changes nothing.
            auto c = weak.lock();
            auto s = weakState.lock();
            if (!c || !s) return;
            if (!result.ok()) c->audioError = *result.error;
            else if (!result.paths.empty()) c->importSample(s->sampleToImport.get(), result.paths.front(), std::nullopt);
        });
    Node padView = samplePadView(controls->samplePadStates(), pad, samplePadActions());
    // The pad is captured when the screen is built, so the button clears the same pad that the
    // dialog's title names. The title counts from one: pad 0 reads as 1.
    auto clear = [weak, pad] {
        if (auto c = weak.lock()) c->clearSamplePad(pad);
    };
    return VStack({sampleBankScreen(wide, padView)}, 8, HAlign::leading)
        .background(importer, Alignment::topLeading())
        .confirmationDialog(binding(&ViewState::clearingSample), "Clear Sample Pad " + std::to_string(pad + 1) + "?", true,
                            {DialogButton{"Clear Pad", ButtonRole::destructive, clear},
                             DialogButton{"Cancel", ButtonRole::cancel, {}}},
                            "The programmed steps and previously saved takes will be kept.")
        .accessibilityIdentifier("orvek-sample-bank-screen");
}

Node OrvekView::presentations(Node content) const {
    std::weak_ptr<OrvekControls> weak = controls;
    // The stored error itself decides whether the alert shows, so there is no second flag to keep
    // in step. Setting the binding to true does nothing, and setting it to false removes the
    // error.
    Binding<bool> errorShown{[weak] {
                                 auto c = weak.lock();
                                 return c && c->audioError.get().has_value();
                             },
                             [weak](bool shown) {
                                 auto c = weak.lock();
                                 if (c && !shown && c->audioError.get()) c->audioError = std::nullopt;
                             }};
    // The OK button and the binding can both report the same dismissal. Whichever runs second
    // finds no error and publishes no further change.
    auto clearError = [weak] {
        auto c = weak.lock();
        if (c && c->audioError.get()) c->audioError = std::nullopt;
    };
    const OrvekView view = *this;
    const auto& document = state->presentedDocument.get();
    Binding<bool> sliceShown{[weak] {
                                 auto c = weak.lock();
                                 return c && c->sampleSlice.get().has_value();
                             },
                             [weak](bool shown) {
                                 auto c = weak.lock();
                                 if (c && !shown && c->sampleSlice.get()) c->sampleSlice = std::nullopt;
                             }};
    auto sliceSheet = [view, weak]() -> Node {
        auto c = weak.lock();
        // The request may be cleared while the sheet is still being built or closed, so an absent
        // one gives empty content.
        if (!c || !c->sampleSlice.get()) return Empty();
        // The request is copied because closing the sheet clears sampleSlice. The import callback
        // keeps its own copy and still knows its target afterwards.
        const OrvekControls::SliceRequest request = *c->sampleSlice.get();
        auto enableAudio = [weak] { return enableAudioOf(weak); };
        auto onImport = [weak, request](OrvekAudioSlice slice) {
            if (auto controller = weak.lock()) controller->importSlice(request, slice);
        };
        return view.sliceView(request, enableAudio, onImport, 0, 30, 0.01);
    };
    auto sliceDismissed = [weak] {
        auto c = weak.lock();
        if (c && c->sampleSlice.get()) c->sampleSlice = std::nullopt;
    };
    return content.sheet(sliceShown, sliceSheet, sliceDismissed)
        .alert(errorShown, "Orvek", {DialogButton{"OK", ButtonRole::cancel, clearError}},
                         controls->audioError.get().value_or(""))
        .fileExporter(binding(&ViewState::exporting),
                      document ? std::optional<std::vector<std::uint8_t>>(document->bytes) : std::nullopt,
                      state->projectFileType.get(), "Orvek Project",
                      [view](const FileResult& result) { view.exportCompleted(result); })
        .fileImporter(binding(&ViewState::importing), {FileType::json(), OrvekFileTypes::orvekProject()}, false,
                      [view](const FileResult& result) {
                          // importCompleted deals with failures, so this callback only runs for a
                          // chosen file. The controller it is handed goes unused, because
                          // openProject reaches it through the captured view.
                          view.importCompleted(result, [view](OrvekControls&, std::filesystem::path url) {
                              view.openProject(url.string());
                          });
                      });
}
