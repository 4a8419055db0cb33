// The live-take bar (standalone only): record, the take's name, play, save while unsaved, and the
// Takes menu; with its dialogs (take exporter and importer, naming alert, discard confirmation).
#include <string>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_icon.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"

using namespace orvek::ui;

namespace {

// A symbol before a title, as a button's label.
Node symbolLabel(const std::string& symbol, const std::string& title) {
    // One line only, so a long title is cut off instead of wrapping and making the bar taller.
    return HStack({Symbol(symbol), Text(title).lineLimit(1)}, 5, VAlign::center);
}

} // namespace

// Reads the controller's flags once at the top, so titles, colours and disabled states within one
// build agree with each other. Nothing here changes the take directly: buttons either call the
// controller or raise a flag in the view state that opens a dialog.
Node OrvekView::takeBar(bool compact) const {
    const OrvekControls& c = *controls;
    const bool starting = c.startingTake.get();
    const bool capturing = c.capturingTake.get();
    const bool finishing = c.finishingTake.get();
    const bool playing = c.playingTake.get();
    const bool saving = c.savingTake.get();
    // Saving is left out of busy: it disables the save button and the discard item by itself,
    // while exporting and opening stay available during a save.
    const bool busy = starting || capturing || finishing || playing;
    const std::optional<OrvekLiveTake>& take = c.activeTake.get();
    const double h = compact ? 44 : 34;
    std::weak_ptr<OrvekControls> weak = controls;
    // Wraps a controller call as a button action. The action holds a weak reference, so a stored
    // button does not keep the controller alive, and a press after it is gone does nothing.
    auto send = [weak](auto operation) {
        return [weak, operation] {
            if (auto controller = weak.lock()) operation(*controller);
        };
    };

    // The first true flag wins. With capturing and finishing both set, the title is still "Stop
    // Recording", though finishing already disables the button.
    const std::string recordTitle = capturing   ? "Stop Recording"
                                    : starting  ? "Starting…"
                                    : finishing ? "Finishing…"
                                                : "Record Clip";
    Node recordLabel = symbolLabel(capturing ? "stop.fill" : "record.circle.fill", recordTitle)
                           .font(Font::system(12, FontWeight::bold))
                           .fixedSize()
                           .paddingHorizontal(compact ? 12 : 15)
                           .frame(FlexFrame{.minHeight = h});
    // One button both starts and stops a recording, so capturing must not be among the disabling
    // states, or a running take could not be stopped here. The glow is on only while capturing,
    // and only playback fades the button.
    Node record = Node(Button{recordLabel, send([](OrvekControls& controls) { controls.toggleLiveTake(); }),
                              PelmarButtonStyle{true, OrvekPalette::accentPink, capturing}.style()})
                      .accessibilityIdentifier("orvek-live-take-record")
                      .help("Capture the drums and acid bass while you play or change the pattern.")
                      .disabled(starting || finishing || playing)
                      .opacity(playing ? 0.6 : 1);

    // A running capture takes precedence over the name of a take that is still active. With
    // neither, the compact bar shows no text and the wide one a placeholder.
    const std::string nameText = capturing ? "Drums + Acid"
                                 : take    ? take->name
                                 : compact ? ""
                                           : "Drums + Acid MIDI";
    Node name = Text(nameText)
                    .lineLimit(1)
                    .foreground(capturing ? OrvekPalette::accentPink : OrvekPalette::textSecondary)
                    .accessibilityIdentifier("orvek-live-take-name");

    // Stays enabled during playback, because the same press stops it. Without an active take there
    // is nothing to play and it is disabled.
    Node play = Node(PelmarIcon{playing ? "stop.fill" : "play.fill", playing ? "Stop Clip Playback" : "Play Clip", playing,
                                OrvekPalette::accentOrange, false, 40, h,
                                send([](OrvekControls& controls) { controls.toggleTakePlayback(); })})
                    .accessibilityIdentifier("orvek-live-take-play")
                    .disabled(!take || starting || capturing || finishing);

    // Copied because the actions run after this function has returned; capturing `this` could
    // leave them with a dangling pointer.
    const OrvekView view = *this;
    auto startNaming = [view] {
        const auto& active = view.controls->activeTake.get();
        // The active take is looked up at the press, not when the bar was built. The name is set
        // before the flag, so the alert's text field, bound to takeName, is already filled when it
        // opens.
        view.state->takeName = active ? active->name : std::string();
        view.state->namingTake = true;
    };
    Node saveLabel = Text(saving ? "Saving…" : "Save Clip")
                         .font(Font::system(12, FontWeight::semibold))
                         .fixedSize()
                         .paddingHorizontal(9)
                         .frame(FlexFrame{.minHeight = h})
                         .contentShape();
    // Pressing this only opens the naming alert; the save itself starts from that alert's Save
    // button.
    Node save = Node(Button{saveLabel, startNaming, PelmarButtonStyle{true, OrvekPalette::accentOrange, false}.style()})
                    .accessibilityIdentifier("orvek-live-take-save")
                    .disabled(saving);

    Node menuLabel = symbolLabel("waveform", "Takes").paddingHorizontal(8).frame(FlexFrame{.minHeight = h}).contentShape();
    // The menu can be opened at any time; busy only disables items inside it.
    Node takes = Node(Menu{menuLabel, takesMenu(busy)}).accessibilityLabel("Live Takes library");

    // Save is shown only for an unsaved take while nothing records or plays. The dialogs hang on a
    // zero-size node in the background, so they take no room in the row.
    return HStack({record, name, Spacer(0), play, When(c.hasUnsavedTake.get() && !busy, save), takes}, 6, VAlign::center)
        .paddingHorizontal(compact ? 10 : 18)
        .background(Fill(OrvekPalette::panel))
        .background(takeDialogs(), Alignment::trailing())
        .confirmationDialog(binding(&ViewState::discardingTake), "Discard unsaved take?", true,
                            {DialogButton{"Discard Take", ButtonRole::destructive,
                                          send([](OrvekControls& controls) { controls.discardTake(); })},
                             DialogButton{"Cancel", ButtonRole::cancel, {}}})
        .accessibilityIdentifier("orvek-live-take-bar");
}

std::vector<MenuItem> OrvekView::takesMenu(bool busy) const {
    const OrvekControls& c = *controls;
    const std::optional<OrvekLiveTake>& take = c.activeTake.get();
    const OrvekView view = *this;
    std::weak_ptr<ViewState> weakState = state;
    // The action only raises the given flag; the dialog bound to that flag then does the work.
    // Passing a pointer to member lets one helper serve both the discard and the import flag.
    auto setFlag = [weakState](platform::runtime::Published<bool> ViewState::*flag) {
        return [weakState, flag] {
            if (auto s = weakState.lock()) (*s).*flag = true;
        };
    };

    std::vector<MenuItem> items;
    // Always listed, but disabled without a take, whereas the audio export below is left out
    // entirely when the take has no frozen samples.
    MenuItem exportMIDI = MenuItem::button("Export MIDI…", [view] { view.exportTake(false); });
    exportMIDI.disabled = busy || !take;
    items.push_back(std::move(exportMIDI));
    // The test of take must come first, since reading through an empty optional is undefined.
    if (take && !take->frozenSampleRefs().empty()) {
        MenuItem exportAudio = MenuItem::button("Export Take with Audio…", [view] { view.exportTake(true); });
        exportAudio.disabled = busy;
        items.push_back(std::move(exportAudio));
    }
    if (c.hasUnsavedTake.get()) {
        MenuItem discard = MenuItem::button("Discard Unsaved Take…", setFlag(&ViewState::discardingTake));
        discard.destructive = true;
        discard.disabled = busy || c.savingTake.get();
        items.push_back(std::move(discard));
    }
    MenuItem open = MenuItem::button("Open Take or MIDI…", setFlag(&ViewState::importingTake));
    open.disabled = busy;
    items.push_back(std::move(open));
    if (!c.savedTakes.get().empty()) {
        std::vector<MenuItem> saved;
        std::weak_ptr<OrvekControls> weak = controls;
        for (const OrvekLiveTakeLibrary::Item& item : c.savedTakes.get()) {
            // Copies the url into the action, because the item belongs to a list that may have
            // changed by the time it is chosen.
            saved.push_back(MenuItem::button(item.name, [weak, url = item.url] {
                if (auto controller = weak.lock()) controller->openTake(url);
            }));
        }
        MenuItem submenu = MenuItem::submenu("Saved Takes", std::move(saved));
        submenu.disabled = busy;
        items.push_back(MenuItem::divider());
        items.push_back(std::move(submenu));
    }
    return items;
}

Node OrvekView::takeDialogs() const {
    const OrvekView view = *this;
    // Reads the name when Save is pressed, so what the user typed in the alert is used.
    auto save = [view] { view.controls->saveTake(view.state->takeName.get()); };
    const auto& file = state->takeFile.get();
    return Empty()
        .frame(0, 0)
        .fileExporter(binding(&ViewState::exportingTake),
                      file ? std::optional<std::vector<std::uint8_t>>(file->bytes) : std::nullopt,
                      state->takeFileType.get(), state->takeName.get(),
                      [view](const FileResult& result) { view.exportCompleted(result); })
        .fileImporter(binding(&ViewState::importingTake), {FileType::midi(), OrvekFileTypes::orvekTake()}, false,
                      [view](const FileResult& result) {
                          // The open step is handed over as a callback, so importCompleted decides
                          // from the result whether and when it runs.
                          view.importCompleted(result, [](OrvekControls& c, std::filesystem::path url) {
                              c.openTake(std::move(url));
                          });
                      })
        .alert(binding(&ViewState::namingTake), "Save Live Take",
               {DialogButton{"Cancel", ButtonRole::cancel, {}}, DialogButton{"Save", ButtonRole::none, save}},
               "Save this drum and bass MIDI clip in Orvek’s Takes library.",
               DialogTextField{"Clip name", binding(&ViewState::takeName)});
}
