/*
 * Shows the pattern catalogue narrowed by a filter that the owner holds behind a getter and a
 * setter. Each build reads the filter, applies it and passes the result down to the chips, search
 * field, filter bar and cards. Controls change the filter through edit, which works on a copy and
 * calls the setter when something differs. Loading takes another path: a card's button reports the
 * entry's id and the kit choice to onLoad.
 */
#include "editor/panels/orvek_genre_library.h"

#include <utility>

#include "editor/shell/kit_names.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "platform/ui/controls.h"

using namespace orvek::ui;

namespace {

Font systemFont(double size, FontWeight weight = FontWeight::regular) { return Font::system(size, weight); }

// A rounded well with a hairline border that takes no pointer input.
Node onWell(Node content, double radius) {
    const Shape shape = Shape::roundedRectangle(radius, CornerStyle::continuous);
    return content.background(Fill(OrvekPalette::well, shape))
        .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1).allowsHitTesting(false));
}

ButtonStyleRef accentStyle(bool selected) { return PelmarButtonStyle{selected, OrvekPalette::accentOrange, false}.style(); }

// The trait is removed explicitly when not selected, so a selected trait already on the node does
// not remain.
Node selectedTrait(Node node, bool selected) {
    return selected ? node.accessibilityAddTraits(Trait::selected) : node.accessibilityRemoveTraits(Trait::selected);
}

} // namespace

std::vector<OrvekLibraryEntry> OrvekGenreLibrary::filteredEntries() const {
    // With no getter supplied, a default filter is applied instead of calling an empty function.
    const OrvekLibraryFilter current = filter.get ? filter.get() : OrvekLibraryFilter{};
    return current.apply(OrvekLibraryEntry::catalogue());
}

void OrvekGenreLibrary::load(const OrvekLibraryEntry& entry) const {
    // The kit choice is read when the button is pressed, not when the card was built.
    const bool useKit = filter.get ? filter.get().useSuggestedKit : OrvekLibraryFilter{}.useSuggestedKit;
    if (onLoad) onLoad(entry.id, useKit);
}

void OrvekGenreLibrary::edit(const std::function<void(OrvekLibraryFilter&)>& change) const {
    // Both halves are needed: without the getter there is no state to start from, and without the
    // setter nowhere to put the result.
    if (!filter.get || !filter.set) return;
    const OrvekLibraryFilter old = filter.get();
    OrvekLibraryFilter next = old;
    change(next);
    // The comparison keeps a change without effect, such as picking the genre already chosen, from
    // calling the setter.
    if (!(next == old)) filter.set(std::move(next));
}

void OrvekGenreLibrary::selectGenre(std::optional<OrvekGenre> genre) const {
    // An empty genre removes the restriction, which is what the first chip does.
    edit([genre](OrvekLibraryFilter& f) { f.genre = genre; });
}

void OrvekGenreLibrary::clearSearch() const {
    edit([](OrvekLibraryFilter& f) { f.query.clear(); });
}

void OrvekGenreLibrary::toggleStarters() const {
    edit([](OrvekLibraryFilter& f) { f.startersOnly = !f.startersOnly; });
}

std::string OrvekGenreLibrary::resultLine(std::size_t count, std::int64_t slot) {
    static constexpr std::string_view letters = "ABCD";
    // Slots 0 to 3 become A to D, so slot 2 gives "C"; another slot leaves the letter out rather
    // than read outside the string.
    const std::string letter = slot >= 0 && slot < 4 ? std::string(1, letters[static_cast<std::size_t>(slot)]) : "";
    return std::to_string(count) + (count == 1 ? " pattern" : " patterns") + " · Load to pattern " + letter;
}

std::string OrvekGenreLibrary::tempoLine(const OrvekLibraryEntry& entry) {
    // Sixteen steps make a bar and the division rounds down: 40 steps read as 2 bars.
    const std::int64_t bars = entry.length / 16;
    // The singular fits lengths 16 to 31, where the division gives 1; a shorter pattern reads "0
    // bars".
    const bool single = entry.length >= 16 && entry.length < 32;
    return entry.genre.displayName() + " · " + std::to_string(entry.tempo) + " BPM · " + std::to_string(bars) +
           (single ? " bar" : " bars");
}

std::string OrvekGenreLibrary::feelLine(const OrvekLibraryEntry& entry) {
    // A swing of 50 is the even feel and gets a word; 54 reads "54% swing".
    const std::string feel = entry.swing == 50 ? "Straight" : std::to_string(entry.swing) + "% swing";
    return kitName(entry.kit) + " · " + feel;
}

Node OrvekGenreLibrary::body(BuildContext&) const {
    // The filter is read once for the whole build, so the chips, the result count and the cards
    // agree with each other.
    const OrvekLibraryFilter current = filter.get ? filter.get() : OrvekLibraryFilter{};
    const std::vector<OrvekLibraryEntry> entries = current.apply(OrvekLibraryEntry::catalogue());
    Node controls = VStack({searchField(current), filterBar(current, entries.size())}, 9, HAlign::leading);
    return VStack({header(current), genreChips(current), controls, results(entries)}, 12, HAlign::leading).padding(13);
}

Node OrvekGenreLibrary::header(const OrvekLibraryFilter& current) const {
    return VStack({Text("Genre library").font(systemFont(19, FontWeight::semibold)).accessibilityAddTraits(Trait::header),
                   Text(OrvekGenre::blurb(current.genre))
                       .font(systemFont(12))
                       .foreground(OrvekPalette::textSecondary)
                       .fixedSize(false, true)},
                  5, HAlign::leading);
}

Node OrvekGenreLibrary::genreChips(const OrvekLibraryFilter& current) const {
    // The first chip stands for no genre and is selected when the filter has none. Comparing an
    // empty optional with a genre is false, so no other chip is selected then.
    std::vector<Node> chips{genreChip(std::nullopt, !current.genre)};
    for (OrvekGenre genre : OrvekGenre::allCases) chips.push_back(genreChip(genre, current.genre == genre));
    return ScrollView(HStack(std::move(chips), 5, VAlign::center).padding(1), Axis::horizontal, false).fixedSize(false, true);
}

Node OrvekGenreLibrary::genreChip(std::optional<OrvekGenre> genre, bool selected) const {
    // The handler keeps a copy of the view because it runs after this function has returned. Its
    // getter and setter then give access to the filter as it is when pressed.
    const OrvekGenreLibrary view = *this;
    Node label = Text(OrvekGenre::displayName(genre)).paddingHorizontal(12).frame(FlexFrame{.minHeight = 36});
    return selectedTrait(Node(Button{label, [view, genre] { view.selectGenre(genre); }, accentStyle(selected)}), selected);
}

Node OrvekGenreLibrary::searchField(const OrvekLibraryFilter& current) const {
    const OrvekGenreLibrary view = *this;
    // Typed text goes through edit, so setting the same text again does not call the setter.
    // Without a getter the field reads as empty.
    Binding<std::string> query{[view] { return view.filter.get ? view.filter.get().query : std::string(); },
                               [view](std::string text) { view.edit([&](OrvekLibraryFilter& f) { f.query = std::move(text); }); }};
    Node clear = Node(Button{Symbol("xmark.circle.fill")
                                 .foreground(OrvekPalette::textSecondary)
                                 .frame(FlexFrame{.minWidth = 28, .minHeight = 35}),
                             [view] { view.clearSearch(); }, plainButtonStyle()})
                     .accessibilityLabel("Clear search");
    // The clear button is shown only while the query holds text.
    Node row = HStack({Symbol("magnifyingglass").foreground(OrvekPalette::textSecondary).accessibilityHidden(),
                       Node(TextField{"Search patterns", query}).accessibilityLabel("Search patterns"),
                       When(!current.query.empty(), clear)},
                      8, VAlign::center)
                   .paddingHorizontal(10)
                   .frame(FlexFrame{.minHeight = 41});
    return onWell(row, 6);
}

Node OrvekGenreLibrary::filterBar(const OrvekLibraryFilter& current, std::size_t count) const {
    const OrvekGenreLibrary view = *this;
    Binding<bool> useKit{[view] { return view.filter.get ? view.filter.get().useSuggestedKit : true; },
                         [view](bool on) { view.edit([on](OrvekLibraryFilter& f) { f.useSuggestedKit = on; }); }};
    // The controls are built afresh for each of the two layouts below. Capturing by reference is
    // fine because the lambda is called only inside this function.
    auto filterControls = [&] {
        Node starters = startersButton(current.startersOnly);
        Node kitSwitch = Node(Toggle{"Use suggested kit", useKit}).fixedSize();
        return FirstThatFits({HStack({starters, kitSwitch}, 14, VAlign::center), VStack({starters, kitSwitch}, 6, HAlign::leading)});
    };
    // The count sits beside the controls when the width allows it, otherwise below them. The
    // controls choose between row and column in the same way within either layout.
    return FirstThatFits({HStack({filterControls(), Spacer(0), resultCount(count)}, 16, VAlign::center),
                          VStack({filterControls(), resultCount(count)}, 8, HAlign::leading)});
}

Node OrvekGenreLibrary::startersButton(bool on) const {
    const OrvekGenreLibrary view = *this;
    Node label = HStack({Symbol(on ? "checkmark.circle.fill" : "circle"), Text("Starters only")}, 5, VAlign::center)
                     .paddingHorizontal(9)
                     .frame(FlexFrame{.minHeight = 34});
    // The spoken label stays the same in both states; the selected trait tells them apart.
    return selectedTrait(Node(Button{label, [view] { view.toggleStarters(); }, accentStyle(on)}).accessibilityLabel("Starters only"), on);
}

Node OrvekGenreLibrary::resultCount(std::size_t count) const {
    return Text(resultLine(count, slot))
        .font(systemFont(11, FontWeight::medium))
        .foreground(OrvekPalette::textSecondary)
        .fixedSize()
        .accessibilityIdentifier("genre-result-count");
}

Node OrvekGenreLibrary::results(const std::vector<OrvekLibraryEntry>& entries) const {
    // An empty result gets a message of at least 72 points in height instead of an empty grid.
    if (entries.empty()) {
        return Text("No patterns match these filters.")
            .foreground(OrvekPalette::textSecondary)
            .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 72});
    }
    // The parentheses make one or two equal columns; two are used once the width reaches
    // twoColumnWidth.
    std::vector<GridItem> columns(width >= twoColumnWidth ? 2 : 1, GridItem::flexible(10, kInfinity, 8));
    std::vector<Node> cards;
    cards.reserve(entries.size());
    // The entry's id, not its position, identifies the card, so a card keeps its identity when
    // filtering shifts it.
    for (const OrvekLibraryEntry& entry : entries) cards.push_back(card(entry).id(std::to_string(entry.id)));
    return Grid(std::move(columns), std::move(cards), 8, Alignment::center());
}

Node OrvekGenreLibrary::card(const OrvekLibraryEntry& entry) const {
    Node description = Text(entry.description)
                           .font(systemFont(11))
                           .foreground(OrvekPalette::textSecondary)
                           .multilineTextAlignment(HAlign::leading)
                           .fixedSize(false, true)
                           .frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()});
    // The spacer takes up spare height, so the footer stays at the bottom of a card whose text is
    // shorter than the minimum height.
    Node column = VStack({cardHeader(entry), description, Spacer(0), cardFooter(entry)}, 8, HAlign::leading)
                      .padding(10)
                      .frame(FlexFrame{.minHeight = 126, .alignment = Alignment::topLeading()});
    return onWell(column, 7);
}

Node OrvekGenreLibrary::cardHeader(const OrvekLibraryEntry& entry) const {
    // Starter entries use the accent colour for both the text and the faint badge fill; others use
    // neutral colours.
    const Color badgeText = entry.starter ? OrvekPalette::accentOrange : OrvekPalette::textSecondary;
    const Color badgeFill = (entry.starter ? OrvekPalette::accentOrange : OrvekPalette::controlBase).opacity(0.16);
    Node badge = Text(entry.starter ? "Starter" : "Explore")
                     .font(systemFont(10, FontWeight::semibold))
                     .foreground(badgeText)
                     .padding(EdgeInsets{3, 6, 3, 6})
                     .background(Fill(badgeFill, Shape::capsule()));
    // The toolkit has no first-baseline alignment; the tops of the two texts stand within a point of it.
    return HStack({Text(entry.name).font(systemFont(14, FontWeight::semibold)), Spacer(0), badge}, 8, VAlign::top);
}

Node OrvekGenreLibrary::cardDetails(const OrvekLibraryEntry& entry) const {
    return VStack({Text(tempoLine(entry)).font(systemFont(10, FontWeight::semibold).monospacedDigit()),
                   Text(feelLine(entry)).font(systemFont(10, FontWeight::medium))},
                  4, HAlign::leading)
        .foreground(OrvekPalette::textSecondary);
}

Node OrvekGenreLibrary::cardFooter(const OrvekLibraryEntry& entry) const {
    const OrvekGenreLibrary view = *this;
    // The entry is captured by value, because the list it comes from is local to body and is gone
    // when the button is pressed.
    Node load = Node(Button{Text("Load").font(systemFont(11, FontWeight::semibold)).frame(49, 38),
                            [view, entry] { view.load(entry); }, accentStyle(true)})
                    .accessibilityLabel("Load " + entry.name);
    return HStack({cardDetails(entry), Spacer(0), load}, 7, VAlign::center);
}
