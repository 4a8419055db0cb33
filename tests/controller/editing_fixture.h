// A controller on a fresh engine, with helpers that read the engine back and write step rows
// as text (one character per step: . off, 1 on, 2 accent, 3 ghost).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controller/controls.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"

namespace editing {

inline platform::runtime::Task<void> countedStart(int* calls) {
    ++*calls;
    co_return;
}

// The row word of up to 16 steps written as text.
inline std::uint32_t word(std::string_view steps) {
    std::uint32_t result = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const std::uint32_t level = steps[s] == '.' ? 0 : static_cast<std::uint32_t>(steps[s] - '0');
        result |= level << (2 * s);
    }
    return result;
}

// The text of a row word.
inline std::string steps(std::uint32_t word) {
    std::string text;
    for (int s = 0; s < 16; ++s) {
        const std::uint32_t level = (word >> (2 * s)) & 3;
        text += level == 0 ? '.' : static_cast<char>('0' + level);
    }
    return text;
}

class EditingTest : public testing::Test {
protected:
    EditingTest() { orvek_prepare(e, 48000); }

    std::shared_ptr<OrvekControls> make(bool hosted = false) {
        return std::make_shared<OrvekControls>(handle, hosted, OrvekSampleAssetStore{folder.path()},
                                               [this] { return countedStart(&startCalls); });
    }

    // The engine's state as a document.
    OrvekDocument engineDocument() { return OrvekDocument::fromWorkspace(orvek_workspace(e)); }

    // The document as the engine carries it: without sample-pad rows and settings.
    static OrvekDocument withoutSamples(OrvekDocument document) {
        for (auto& grid : document.patterns) {
            grid.sampleRows.reset();
        }
        document.samplePads.reset();
        return document;
    }

    void expectEngineAgrees(const OrvekControls& controls) {
        EXPECT_EQ(engineDocument(), withoutSamples(controls.document.get()));
    }

    // Renders with the engine's own clock; returns the peak of the left channel.
    float render(std::uint32_t frames) {
        std::vector<float> left(frames), right(frames);
        orvek_render(e, left.data(), right.data(), frames, nullptr, 0, 0, 120, 0);
        float peak = 0;
        for (const float v : left) {
            peak = std::max(peak, std::abs(v));
        }
        return peak;
    }

    platform::runtime::TestRunLoop loop;
    TempFolder folder;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    OrvekEngine* const e = handle->pointer;
    int startCalls = 0;
};

// Counts the publications of one property while it lives.
template <class T>
struct PublicationCount {
    explicit PublicationCount(const platform::runtime::Published<T>& property)
        : subscription(property.observe([this](const T&) { ++count; })) {}
    int count = 0;
    platform::runtime::Subscription subscription;
};

} // namespace editing
