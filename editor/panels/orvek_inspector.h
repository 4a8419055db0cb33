// The voice inspector of one lane: tabs for Synth (the voice's waveform with previous and next
// voice buttons, the knob row and the master effect rows), Layers (the voice's synthesis
// layers and the knob row) and Mix (name, mute and solo, and the knob row); on request the
// timing strip above the tabs.
//
//   Node(OrvekInspector{controls, lane, [view](std::int64_t l) { view.selectLane(l); }, true})
//
// The inspector never changes its own lane: it asks its owner through onSelect. It reads the
// document at each build and changes the sound through the controller. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controller/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekInspector {
    enum class Mode { synth, layers, mix };
    static constexpr std::array<Mode, 3> modes{Mode::synth, Mode::layers, Mode::mix};
    // "Synth", "Layers", "Mix": the tab titles.
    static std::string rawValue(Mode mode);
    // The mode with exactly this raw value, else none.
    static std::optional<Mode> mode(std::string_view rawValue);

    std::shared_ptr<OrvekControls> controls;
    std::int64_t lane = 0; // 0 to 16, 16 the acid bass
    std::function<void(std::int64_t)> onSelect;
    bool showsTiming = false;

    static std::int64_t previousLane(std::int64_t lane) { return (lane + 16) % 17; }
    static std::int64_t nextLane(std::int64_t lane) { return (lane + 1) % 17; }
    // "C" near the centre, else L or R and the whole percent toward that side.
    static std::string panText(float pan);
    // The expanded effect row after a row's name is pressed.
    static std::optional<std::int64_t> toggleEffectRow(std::optional<std::int64_t> expanded, std::int64_t row) {
        return expanded == row ? std::nullopt : std::optional(row);
    }
    // Draws a waveform of (minimum, maximum) pairs into a canvas of `size`.
    static void drawWaveform(orvek::ui::GraphicsContext& g, orvek::ui::Size size,
                             const std::vector<std::pair<float, float>>& wave);

    orvek::ui::Node voiceHeader() const;
    orvek::ui::Node knobRow() const;
    orvek::ui::Node mixHeader() const;
    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
