/*
 * Lists the layers of a lane's voice by asking the engine for a bit mask and turning its bits into
 * named rows. The body observes the kit and the pads' settings, so a change of either rebuilds the
 * list.
 */
#include "editor/panels/orvek_layers.h"

#include "editor/panels/document_reads.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

constexpr std::int64_t acidLane = ORVEK_TRACKS - 1;

} // namespace

std::vector<std::pair<std::string, std::string>> OrvekLayers::lines(std::int64_t lane, std::int32_t mask) {
    // The acid lane has one fixed line, so its mask is ignored.
    if (lane == acidLane) {
        return {{"Resonant bass synthesizer", "waveform"}};
    }
    static const std::pair<const char*, const char*> layers[] = {
        {"Transient", "waveform.path"}, {"Body", "waveform"}, {"Tail", "waveform.path.ecg"}};
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < 3; ++i) {
        // Bit 0 is Transient, bit 1 Body and bit 2 Tail: mask 5 lists Transient and Tail, and mask
        // 0 nothing. Higher bits are ignored.
        if ((mask >> i) & 1) {
            out.emplace_back(layers[i].first, layers[i].second);
        }
    }
    return out;
}

Node OrvekLayers::body(BuildContext& context) const {
    observe(context, controls->document, document_reads::laneNames); // the kit and the lane's name
    const auto kit = static_cast<std::int32_t>(controls->document->kit);
    // The engine takes an unsigned lane, where -1 would become 4294967295, so a negative lane
    // skips the call and has no layers.
    const std::int32_t mask = lane < 0 ? 0 : orvek_pad_layers(kit, static_cast<std::uint32_t>(lane));
    std::vector<Node> rows{Text(controls->laneName(lane)).font(Font::system(12, FontWeight::semibold))};
    for (const auto& [text, symbol] : lines(lane, mask)) {
        rows.push_back(HStack({Symbol(symbol), Text(text)}).foreground(OrvekPalette::textSecondary).id(text));
    }
    return VStack(std::move(rows), 5, HAlign::leading)
        .frame(FlexFrame{.maxWidth = kInfinity, .alignment = Alignment::leading()})
        .padding(9)
        .background(Fill(OrvekPalette::well, Shape::roundedRectangle(6, CornerStyle::continuous)));
}
