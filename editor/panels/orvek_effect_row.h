// One master effect row: a power button that switches the effect between off and the default
// amount, the effect's name and symbol (pressing them asks the owner to expand or collapse the
// row) and, while expanded, the amount slider.
//
//   OrvekEffectRow{controls, 1, /*expanded*/ true, [] { /* the owner decides what expands */ }}
//
// It reads the document's effect amount at each build. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekEffectRow {
    std::shared_ptr<OrvekControls> controls;
    std::int64_t index = 0; // 0 Filter, 1 Drive, 2 Comp
    bool expanded = false;
    std::function<void()> toggleExpanded;

    struct Effect {
        const char* name;
        const char* symbol;
    };
    static constexpr std::array<Effect, 3> effects{
        Effect{"Filter", "waveform.path"}, Effect{"Drive", "bolt"}, Effect{"Comp", "waveform.path.ecg"}};
    // The amount the power button switches an effect on to.
    static constexpr double defaultAmount = 0.5;

    // The document's amount of this row's effect.
    float amount() const;
    // Off when `current` is above 0, else on at the default amount.
    void togglePower(float current) const;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
