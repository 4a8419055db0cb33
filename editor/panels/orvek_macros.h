// The macro panel beside the step sequencer: tabs for Macros (Punch, Tone, Glue and Width and,
// when not compact, the Punch and Tone pad), Browse (the genre library button and the current
// kit's factory grooves) and Layers (the selected lane's voice layers), and the Quick Ideas
// column with the "Vary Pattern" menu and one chip per idea.
//
//   Node(OrvekMacros{controls, lane, /*compact*/ width < 700, [view] { view.openLibrary(); }})
//
// The pad writes the document's Punch and Tone itself and sends the mix; everything else goes
// through the controller. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controller/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekMacros {
    enum class Mode { macros, browse, layers };
    static constexpr std::array<Mode, 3> modes{Mode::macros, Mode::browse, Mode::layers};
    // "Macros", "Browse", "Layers": the tab titles.
    static std::string rawValue(Mode mode);
    // The mode with exactly this raw value, else none.
    static std::optional<Mode> mode(std::string_view rawValue);

    struct Macro {
        const char* name;
        double reset;
    };
    static constexpr std::array<Macro, 4> macros{Macro{"Punch", 0.5}, Macro{"Tone", 0.5}, Macro{"Glue", 0},
                                                 Macro{"Width", 0.5}};
    static constexpr double padWidth = 109;
    static constexpr double padHeight = 97;

    std::shared_ptr<OrvekControls> controls;
    std::int64_t lane = 0;
    bool compact = false;
    std::function<void()> onOpenLibrary;

    // The centre of the pad's dot for Punch and Tone on a pad of `size`.
    static orvek::ui::Point dotCentre(orvek::ui::Size size, double punch, double tone);
    // Punch and Tone (0 to 1) for a touch at `location` on a pad of `size`.
    static std::pair<double, double> padValues(orvek::ui::Point location, orvek::ui::Size size);
    // Writes both macros for a touch and sends the mix; a touch that changes nothing does nothing.
    static void dragPad(OrvekControls& controls, orvek::ui::Point location, orvek::ui::Size size);
    static void drawPad(orvek::ui::GraphicsContext& g, orvek::ui::Size size, double punch, double tone);
    // "%lld BPM".
    static std::string tempoText(std::int64_t tempo);

    orvek::ui::Node macroKnob(std::size_t index) const;
    orvek::ui::Node pad() const;
    orvek::ui::Node grooveRow(const OrvekControls::FactoryGroove& groove) const;
    orvek::ui::Node modeContent(orvek::ui::State<Mode> mode) const;
    orvek::ui::Node quickIdeas() const;
    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
