// The header bar: brand, kit picker, project icons, grooves menu, transport and undo.
#include <cmath>
#include <string>

#include "editor/shell/kit_names.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_icon.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

Shape controlShape() { return Shape::roundedRectangle(6, CornerStyle::continuous); }

// A plain function with the Font to Font shape that fontTransform is given below; it keeps the
// tempo from shifting sideways as its digits change.
Font monospacedDigits(Font font) { return font.monospacedDigit(); }

// The window reports the Ctrl key as the command modifier.
constexpr unsigned commandKey = Modifier::command;

Node brandBlock() {
    Node bolt = Symbol("bolt.fill")
                    .font(Font::system(24, FontWeight::semibold))
                    .foreground(OrvekPalette::accentOrange)
                    .shadow(OrvekPalette::accentOrange.opacity(0.7), 8)
                    .accessibilityHidden();
    Node words = VStack({Text("ORVEK").font(Font::system(16, FontWeight::heavy).tracked(3.8)),
                         Text("DRUM MACHINE").font(Font::system(8, FontWeight::medium)).foreground(OrvekPalette::textSecondary)},
                        1, HAlign::leading)
                     .fixedSize(); // one line at its own width, also where the header is too narrow
    // Combining the children makes the two words one accessibility element, marked as a header;
    // the bolt is hidden from it.
    return HStack({bolt, words}, 9, VAlign::center)
        .accessibilityElement(AccessibilityChildren::combine)
        .accessibilityAddTraits(Trait::header);
}

} // namespace

// Builds the groups first and arranges them last. Wide, everything shares one row: brand, kit,
// project, transport, undo. Compact, the first row keeps brand, kit and undo, and a second row
// takes transport and project. In a host, saving, opening and the keyboard shortcuts are left out,
// and a button for following the host is added.
Node OrvekView::header(bool compact) const {
    const std::shared_ptr<OrvekControls> c = controls;
    const OrvekDocument& document = c->document.get();
    const bool hosted = c->hosted;
    const bool follows = document.followsHost;
    const std::int64_t kit = document.kit;
    // A copy of the view for the button actions, which run after this call has returned, when a
    // captured this might no longer be valid.
    const OrvekView view = *this;
    std::weak_ptr<OrvekControls> weak = c;
    // Wraps an operation on the controller as a button action. The controller is locked at each
    // press, so a press after it has gone does nothing. Operations must capture by value, since
    // they outlive this call.
    auto send = [weak](auto operation) {
        return [weak, operation] {
            if (auto controller = weak.lock()) operation(*controller);
        };
    };

    // Kit group.
    std::vector<Node> kitGroup;
    if (!compact) {
        // Adding 2 modulo 3 steps back one kit without going negative: kit 0 gives 2, kit 1 gives
        // 0, kit 2 gives 1. The compact header has no such button; its kits are chosen from the
        // menu.
        kitGroup.push_back(PelmarIcon{"chevron.left", "Previous kit", false, OrvekPalette::accentOrange, false, 32, 34,
                                      send([kit](OrvekControls& controls) { controls.setKit((kit + 2) % 3); })});
    }
    std::vector<MenuItem> kitItems;
    for (std::int64_t k = 0; k < 3; ++k) {
        MenuItem item = MenuItem::button(kitName(k), send([k](OrvekControls& controls) { controls.setKit(k); }));
        if (k == kit) item.symbol = "checkmark";
        kitItems.push_back(std::move(item));
    }
    const Shape shape = controlShape();
    // For kit 0 the compact label reads "Voltage" in a frame 104 wide, the other "Voltage Kit" in
    // one 156 wide.
    Node kitLabel = HStack({Text(compact ? kitName(kit) : kitName(kit) + " Kit").lineLimit(1), Spacer(0),
                            Symbol("chevron.down")
                                .font(Font::system(8, FontWeight::semibold))
                                .foreground(OrvekPalette::textTertiary)},
                           7, VAlign::center)
                        .paddingHorizontal(10)
                        .frame(compact ? 104.0 : 156.0, compact ? 40.0 : 34.0)
                        .foreground(OrvekPalette::textPrimary)
                        .background(Fill(OrvekPalette::controlBase, shape))
                        .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1));
    // The accessibility label names the kit the same way in both layouts, for example "Kit,
    // Pressure".
    kitGroup.push_back(Node(Menu{kitLabel, std::move(kitItems)}).accessibilityLabel("Kit, " + kitName(kit)));

    // Project group.
    std::vector<Node> projectGroup;
    // In a host the group holds only the grooves menu, which is added further down in either case.
    if (!hosted) {
        projectGroup.push_back(PelmarIcon{"square.and.arrow.down", "Save project", false, OrvekPalette::accentOrange,
                                          false, 32, 34, [view] { view.saveProject(); }});
        projectGroup.push_back(PelmarIcon{"folder", "Open project", false, OrvekPalette::accentOrange, false, 32, 34,
                                          [view] { view.state->importing = true; }});
    }
    std::vector<MenuItem> grooveItems{MenuItem::button("Browse by genre…", [view] { view.openLibrary(); }),
                                      MenuItem::divider()};
    for (const OrvekControls::FactoryGroove& groove : c->factoryGrooves()) {
        // Only the id goes into the action, so the menu item does not refer to the groove after
        // the loop has moved on.
        const std::int64_t id = groove.id;
        grooveItems.push_back(MenuItem::button(groove.name + " • " + std::to_string(groove.tempo) + " BPM",
                                               send([id](OrvekControls& controls) { controls.loadFactoryGroove(id); }),
                                               "groove-" + std::to_string(id)));
    }
    Node grooveLabel = Symbol("music.note.list")
                           .font(Font::system(13, FontWeight::medium))
                           .foreground(OrvekPalette::textSecondary)
                           .frame(34, 34)
                           .background(Fill(OrvekPalette::controlBase, shape));
    projectGroup.push_back(Node(Menu{grooveLabel, std::move(grooveItems)})
                               .accessibilityLabel("Grooves")
                               .help("Load a factory groove"));

    // Transport group.
    auto transport = [&](bool small) {
        // The lambda captures header's locals by reference and so must be called before header
        // returns; the actions it creates hold their own copies.
        const bool playing = c->playing.get();
        const auto toggle = send([](OrvekControls& controls) {
            // A press while playback is still starting counts as a stop, so a quick second press
            // does not ask for another start.
            if (controls.playing.get() || controls.startingPlayback) controls.stop();
            else controls.play();
        });
        // Lit while playing or while the playhead runs; the playhead's part follows it alone.
        Node play = Live(c->playhead, [](std::int64_t playhead) { return playhead >= 0; },
                         [playing, small, toggle](bool running) {
                             // Either sign of playback lights the button: a playhead of 0 already
                             // counts as running, and with the playhead at -1 the playing flag
                             // alone still lights it.
                             return Node(PelmarIcon{"play.fill", "Play", playing || running, OrvekPalette::accentOrange,
                                                    true, small ? 39.0 : 38.0, small ? 41.0 : 34.0, toggle});
                         });
        // In a host the space key is not bound here; the button itself still works.
        if (!hosted) play = play.keyboardShortcut("space");
        // While the host is followed, local playback can't be started from here, and the dimming
        // shows it.
        play = play.disabled(follows).opacity(follows ? 0.65 : 1);
        // Enabled while a pad sounds; whether one does is followed alone.
        const auto stopAll = send([](OrvekControls& controls) { controls.stop(); });
        // The pads are reduced to one yes or no, so a change from one sounding pad to two leaves
        // the result the same.
        Node stop = Live(c->playingSamplePads, [](std::uint32_t pads) { return pads != 0; },
                         [follows, playing, small, stopAll](bool padsSound) {
                             // With the host not followed and the pattern stopped, a pads value of
                             // 4 enables the button and 0 disables it. Following the host disables
                             // it in either case.
                             return Node(PelmarIcon{"stop.fill", "Stop", false, OrvekPalette::accentOrange, false, 38,
                                                    small ? 41.0 : 34.0, stopAll})
                                 .disabled(follows || (!playing && !padsSound));
                         });
        const bool recording = c->recording.get();
        // Unlike play and stop, this button has no disabled state, so pad recording can be armed
        // while the host is followed.
        Node overdub = PelmarIcon{"square.and.pencil", recording ? "Disarm pad overdub" : "Record pads into pattern",
                                  recording, OrvekPalette::accentPink, false, small ? 39.0 : 38.0, small ? 41.0 : 34.0,
                                  send([](OrvekControls& controls) { controls.toggleRecording(); })};

        // Tempo control.
        const std::int64_t shown = follows ? c->hostTempo.get() : document.tempo;
        // A followed host tempo of 0 is shown as "HOST", while 128 is shown as "128 BPM". The
        // document's own tempo is shown as a number whatever it is.
        std::vector<Node> tempoLabel{
            Text(follows && shown == 0 ? std::string("HOST") : std::to_string(shown) + " BPM").fontTransform(monospacedDigits)};
        // The chevron hints at the popover, so it is left out when following the host, where the
        // button is disabled; the compact header also drops it.
        if (!small && !follows) {
            tempoLabel.push_back(Symbol("chevron.down").font(Font::system(8)).foreground(OrvekPalette::textTertiary));
        }
        Node label = HStack(std::move(tempoLabel), 4, VAlign::center)
                         .paddingHorizontal(8)
                         .frame(FlexFrame{.minWidth = small ? 75.0 : 92.0, .minHeight = small ? 41.0 : 34.0});
        // Always the document's tempo, not the host's: it labels the stepper and is the button's
        // accessibility label when the host is not followed.
        const std::string tempoText = std::to_string(document.tempo) + " BPM";
        auto setTempo = [weak](double value) {
            // The fraction is cut off, not rounded: 120.9 sets 120. The range is not checked here;
            // the stepper and slider below are given 40 to 240.
            if (auto controller = weak.lock()) controller->setTempo(static_cast<std::int64_t>(std::trunc(value)));
        };
        // Reads the tempo at the time of the call rather than keeping the value from when the
        // header was built. The 120 is used only once the controller has gone.
        auto tempoValue = [weak] {
            auto controller = weak.lock();
            return controller ? static_cast<double>(controller->document.get().tempo) : 120.0;
        };
        // The stepper and the slider use the same getter and setter, so there is no second tempo
        // value to keep in step.
        auto popover = [tempoText, setTempo, tempoValue] {
            return VStack({Stepper{Text(tempoText), Binding<double>{tempoValue, setTempo}, 40, 240, 1},
                           Slider{Binding<double>{tempoValue, setTempo}, 40, 240, 1, "Tempo"}},
                          12, HAlign::leading)
                .padding(16)
                .frame(230, std::nullopt);
        };
        // The button flips showTempo, and the popover is bound to the same flag, so a press while
        // it is open closes it.
        Node tempo = Node(Button{label, [view] { view.state->showTempo = !view.state->showTempo.get(); },
                                 PelmarButtonStyle{false, OrvekPalette::accentOrange, false}.style()})
                         .accessibilityLabel(follows ? std::string("Host tempo") : tempoText)
                         .disabled(follows)
                         .popover(binding(&ViewState::showTempo), popover)
                         .padding(EdgeInsets{0, small ? 2.0 : 8.0, 0, 0});

        std::vector<Node> items{play, stop, overdub, tempo};
        if (!small) {
            items.push_back(Text("4/4")
                                .fontTransform(monospacedDigits)
                                .foreground(OrvekPalette::textSecondary)
                                .frame(38, 34)
                                .background(Fill(OrvekPalette::controlBase.opacity(0.62), shape))
                                .accessibilityElement(AccessibilityChildren::ignore)
                                .accessibilityLabel("Time signature, four four"));
        }
        // The action asks for the opposite of the state the button was built with: shown as
        // "Follow host", it sets true even if the setting has changed by the time of the press.
        if (hosted) {
            items.push_back(PelmarIcon{"link", follows ? "Use local transport" : "Follow host", follows,
                                       OrvekPalette::accentOrange, false, 34, 34,
                                       send([follows](OrvekControls& controls) { controls.setFollowsHost(!follows); })});
        }
        return HStack(std::move(items), 4, VAlign::center);
    };

    // Undo group.
    const double undoWidth = compact ? 36 : 34;
    // An empty history dims and disables its button; undo and redo are judged separately.
    const bool canUndo = !c->undo.get().empty();
    const bool canRedo = !c->redo.get().empty();
    Node undo = PelmarIcon{"arrow.uturn.backward", "Undo step edit", false, OrvekPalette::accentOrange, false, undoWidth, 34,
                           send([](OrvekControls& controls) { controls.undoEdit(); })};
    Node redo = PelmarIcon{"arrow.uturn.forward", "Redo step edit", false, OrvekPalette::accentOrange, false, undoWidth, 34,
                           send([](OrvekControls& controls) { controls.redoEdit(); })};
    // The undo and redo keys are bound only outside a host. Redo is the undo key with shift added,
    // so the two must keep the same letter.
    if (!hosted) {
        undo = undo.keyboardShortcut("z", commandKey);
        redo = redo.keyboardShortcut("z", commandKey | Modifier::shift);
    }
    Node undoGroup = HStack({undo.opacity(canUndo ? 1 : 0.45).disabled(!canUndo),
                             redo.opacity(canRedo ? 1 : 0.45).disabled(!canRedo)},
                            3, VAlign::center);

    std::vector<Node> firstRow{brandBlock(), Spacer(0), HStack(std::move(kitGroup), 3, VAlign::center)};
    if (!compact) {
        firstRow.push_back(HStack(projectGroup, 3, VAlign::center));
        firstRow.push_back(Spacer(8));
        firstRow.push_back(transport(false));
        firstRow.push_back(Spacer(8));
    }
    firstRow.push_back(undoGroup);
    std::vector<Node> rows{HStack(std::move(firstRow), 10, VAlign::center)};
    // transport(true) is called only here and transport(false) only above, so one header holds a
    // single set of transport buttons.
    if (compact) {
        rows.push_back(HStack({transport(true), Spacer(0), HStack(projectGroup, 3, VAlign::center)}, std::nullopt, VAlign::center));
    }
    return VStack(std::move(rows), compact ? 5.0 : 0.0, HAlign::center);
}
