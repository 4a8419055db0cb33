// The kit card, the lane column of the wide Sequencer layout (kit header, kit card, one voice
// strip per lane) and the kit title row of the narrow one.
#include "editor/shell/kit_names.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/kit_artwork.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "platform/ui/controls.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// Shared by the kit card and the narrow title row, so both show the same text, such as "Foundry
// Kit" for kit 2.
std::string kitTitle(std::int64_t kit) { return kitName(kit) + " Kit"; }

// Returns the node unchanged when not selected, so the trait is present only on selected nodes.
Node selectedWhen(bool selected, Node node) { return selected ? node.accessibilityAddTraits(Trait::selected) : node; }

} // namespace

// Reads the selected lane, the names and the mute and solo states once, while building. The strip
// therefore shows the state of that moment and has to be rebuilt to show a new one; laneColumn
// does this when the lane's selection changes.
Node OrvekView::voiceStrip(std::int64_t lane, double height) const {
    const bool selected = state->lane.get() == lane;
    const Color color = laneColor(lane);
    const std::string name = controls->laneName(lane);
    const OrvekSound& sound = controls->document.get().sound;
    const OrvekView view = *this;
    std::weak_ptr<OrvekControls> weak = controls;

    Node label = HStack({Symbol("square.grid.3x3.fill")
                             .font(Font::system(10))
                             .foreground(OrvekPalette::textTertiary)
                             .frame(19, std::nullopt),
                         Fill(color, Shape::circle()).frame(6, 6).shadow(color.opacity(0.55), 3),
                         Text(name).lineLimit(1), Spacer(3),
                         Text(laneShortName(lane))
                             .font(Font::system(9, FontWeight::semibold))
                             .foreground(OrvekPalette::textSecondary)},
                        8, VAlign::center)
                     .contentShape();
    // Mute and solo sit beside this button rather than inside its label, so pressing M or S runs
    // its own action and not this one.
    Node select = selectedWhen(selected, Node(Button{label, [view, lane] { view.selectLane(lane); }, plainButtonStyle()}));

    // Builds the M and S buttons alike. The outer captures by reference last only for the calls
    // below, while the button's action copies the weak pointer, the lane and the operation because
    // it runs later.
    auto toggle = [&](const char* title, bool on, Color tint, std::string accessibilityLabel, auto operation) {
        Node face = Text(title).font(Font::system(9, FontWeight::semibold)).frame(20, 21);
        return selectedWhen(on, Node(Button{face,
                                            [weak, lane, operation] {
                                                // The operation gets the lane as an argument, so it
                                                // needs no captures of its own.
                                                if (auto c = weak.lock()) operation(*c, lane);
                                            },
                                            PelmarButtonStyle{on, tint, false}.style()})
                                    .accessibilityLabel(std::move(accessibilityLabel)));
    };
    Node mute = toggle("M", sound.isMuted(static_cast<int>(lane)), OrvekPalette::accentPink, "Mute " + name,
                       [](OrvekControls& c, std::int64_t l) { c.toggleMute(l); });
    Node solo = toggle("S", sound.isSoloed(static_cast<int>(lane)), OrvekPalette::accentOrange, "Solo " + name,
                       [](OrvekControls& c, std::int64_t l) { c.toggleSolo(l); });

    const Shape shape = Shape::roundedRectangle(5, CornerStyle::continuous);
    // Selection shows in two places, a faint orange fill and a strong orange border. The border
    // lies over the buttons, so it is kept out of hit testing and lets their presses through.
    return HStack({select, mute, solo}, 5, VAlign::center)
        .paddingHorizontal(6)
        .frame(std::nullopt, height)
        .background(Fill(selected ? OrvekPalette::accentOrange.opacity(0.11) : OrvekPalette::well.opacity(0.53), shape))
        .overlay(StrokeBorder(shape, selected ? OrvekPalette::accentOrange.opacity(0.83) : OrvekPalette::hairline.opacity(0.43), 1)
                     .allowsHitTesting(false))
        .accessibilityIdentifier("orvek-voice-strip-" + std::to_string(lane));
}

// Shows the artwork and title of the current kit with a button for each neighbour. The kits form a
// ring: from kit 0, previous goes to 2 and next to 1; from kit 2, next goes back to 0.
Node OrvekView::kitCard() const {
    const std::int64_t kit = controls->document.get().kit;
    std::weak_ptr<OrvekControls> weak = controls;
    // The target is worked out when the card is built, so a button sets a fixed kit rather than
    // stepping from whichever is current at the press. The card must be rebuilt after a kit change
    // for the buttons to move on.
    auto kitButton = [weak](const char* symbol, const char* label, std::int64_t target) {
        return Node(Button{Symbol(symbol).frame(14, 32),
                           [weak, target] {
                               if (auto c = weak.lock()) c->setKit(target);
                           },
                           plainButtonStyle()})
            .accessibilityLabel(label);
    };
    const Shape shape = Shape::roundedRectangle(6, CornerStyle::continuous);
    return HStack({Node(OrvekKitArtwork{static_cast<int>(kit)}),
                   Text(kitTitle(kit))
                       .font(Font::system(14, FontWeight::semibold))
                       .lineLimit(2)
                       .accessibilityIdentifier("orvek-kit-title"),
                   Spacer(2),
                   kitButton("chevron.left", "Previous kit", (kit + 2) % 3),
                   kitButton("chevron.right", "Next kit", (kit + 1) % 3)},
                  11, VAlign::center)
        .padding(EdgeInsets{0, 0, 0, 8})
        .background(Fill(OrvekPalette::well, shape))
        .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1).allowsHitTesting(false))
        .accessibilityIdentifier("orvek-kit-card");
}

// Stacks the header with the bank picker, the kit card and one strip for each lane of
// bankTracks(), each strip rowHeight high.
Node OrvekView::laneColumn(double rowHeight) const {
    Node header = HStack({Text("KIT").font(Font::system(11, FontWeight::bold)).foreground(OrvekPalette::textSecondary),
                          Spacer(), bankPicker()},
                         std::nullopt, VAlign::center);
    std::vector<Node> strips;
    const OrvekView view = *this;
    // Following a yes or no per lane limits the work: when the selection moves from lane 2 to lane
    // 5, only the results for those two change. The builder ignores its argument because
    // voiceStrip reads the selected lane itself.
    for (std::int64_t lane : bankTracks()) {
        // Each strip follows whether its lane is selected.
        strips.push_back(Live(state->lane, [lane](std::int64_t selected) { return selected == lane; },
                              [view, lane, rowHeight](bool) { return view.voiceStrip(lane, rowHeight); }));
    }
    return VStack({header, kitCard(), VStack(std::move(strips), 2, HAlign::center)}, 6, HAlign::leading);
}

// Has the title and bank picker but no previous and next buttons, unlike the kit card.
Node OrvekView::kitTitleRow() const {
    return HStack({Text(kitTitle(controls->document.get().kit)).font(Font::system(13, FontWeight::semibold)), Spacer(),
                   bankPicker()},
                  std::nullopt, VAlign::center)
        .accessibilityIdentifier("orvek-kit-title-row");
}
