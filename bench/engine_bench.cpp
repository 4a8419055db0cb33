// Engine benchmarks. Render benchmarks report `rtf`, the real-time factor: seconds of audio rendered
// per CPU second on one core, at 48000 Hz in 256-frame buffers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "real_time_counters.h"
#include "scenes.h"

namespace {

using orvek_scenes::Kind;
using orvek_scenes::Scene;

// Renders one buffer of the scene per iteration, with the real-time counters.
template <class Step>
void renderBuffers(benchmark::State& state, Step step) {
    orvek_bench::renderLoop(state, orvek_scenes::bufferFrames, orvek_scenes::sampleRate, step);
}

void renderScene(benchmark::State& state, Kind kind, uint32_t kit = 2) {
    Scene scene(kind, 0, kit);
    renderBuffers(state, [&] {
        scene.render();
        scene.maintain();
    });
}

void BM_Stopped(benchmark::State& state) { renderScene(state, Kind::Stopped); }
void BM_FirstStrike(benchmark::State& state) { renderScene(state, Kind::FirstStrike); }
// Argument: the kit (2 has the most oscillator layers, so it is the heaviest).
void BM_DenseScene(benchmark::State& state) { renderScene(state, Kind::Dense, static_cast<uint32_t>(state.range(0))); }
void BM_DenseSceneRecording(benchmark::State& state) { renderScene(state, Kind::Recording); }
// The acid voice alone, played through MIDI with the transport stopped; its own cost is this less
// BM_Stopped.
void BM_AcidLine(benchmark::State& state) { renderScene(state, Kind::AcidLine); }

void BM_TakePlayback(benchmark::State& state) {
    Scene scene(Kind::TakePlayback);
    renderBuffers(state, [&] {
        scene.render();
        scene.maintain();
    });
    state.counters["take_notes"] = scene.takeNotes();
    state.counters["take_seconds"] = scene.takeSeconds();
}

// Cost against the number of sounding drum voices; the other slots are idle.
void BM_DrumVoices(benchmark::State& state) {
    Scene scene(Kind::Voices, static_cast<uint32_t>(state.range(0)));
    uint64_t sounding = 0;
    renderBuffers(state, [&] {
        scene.render();
        scene.maintain();
        sounding += scene.soundingDrumVoices();
    });
    state.counters["sounding"] = static_cast<double>(sounding) / static_cast<double>(state.iterations());
}

// First Strike with a mix change published before every buffer: the snapshot is copied every time.
void BM_FirstStrikeSetterEveryBuffer(benchmark::State& state) {
    Scene scene(Kind::FirstStrike);
    OrvekMix mix = orvek_workspace(scene.engine()).mix;
    uint32_t n = 0;
    renderBuffers(state, [&] {
        mix.macros[1] = (n++ % 2) != 0 ? 0.5f : 0.55f;
        orvek_set_mix(scene.engine(), &mix);
        scene.render();
    });
}

// A setter on the calling thread while another thread renders First Strike without pause.
// Argument 0: orvek_set_mix; 1: orvek_set_page_track.
void BM_SetterWhileRendering(benchmark::State& state) {
    Scene scene(Kind::FirstStrike);
    OrvekEngine* e = scene.engine();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> buffers{0};
    std::thread renderer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            scene.render();
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });
    OrvekMix mix = orvek_workspace(e).mix;
    uint32_t n = 0;
    const uint64_t before = buffers.load();
    for (auto _ : state) {
        ++n;
        if (state.range(0) == 0) {
            mix.macros[1] = (n % 2) != 0 ? 0.5f : 0.55f;
            orvek_set_mix(e, &mix);
        } else {
            orvek_set_page_track(e, 1, n % 17, n);
        }
    }
    const uint64_t rendered = buffers.load() - before;
    stop = true;
    renderer.join();
    state.counters["buffers_per_call"] = static_cast<double>(rendered) / static_cast<double>(state.iterations());
}

// A bank of eight 30-second stereo pads handed over (the replaced bank is freed by the next call).
void BM_SampleBank(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(30 * orvek_scenes::sampleRate);
    std::vector<float> left, right;
    std::vector<OrvekSampleAsset*> assets;
    std::vector<OrvekSamplePad> pads;
    for (uint32_t p = 0; p < ORVEK_PADS; ++p) {
        orvek_scenes::padAudio(p, frames, left, right);
        assets.push_back(orvek_sample_asset_create(left.data(), right.data(), frames, orvek_scenes::sampleRate));
        pads.push_back(OrvekSamplePad{assets.back(), 1 + p, 0, 0, 0, 0, 0, 0, 0});
    }
    OrvekEngine* e = orvek_create();
    orvek_prepare(e, orvek_scenes::sampleRate);
    uint32_t accepted = 0;
    for (auto _ : state) accepted += orvek_sample_bank(e, pads.data()) ? 1 : 0;
    if (accepted != state.iterations()) state.SkipWithError("a bank call was refused");
    orvek_destroy(e);
    for (OrvekSampleAsset* asset : assets) orvek_sample_asset_destroy(asset);
}

// Copying and checking one 30-second stereo sample into a new asset.
void BM_SampleAssetCreate(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(30 * orvek_scenes::sampleRate);
    std::vector<float> left, right;
    orvek_scenes::padAudio(0, frames, left, right);
    for (auto _ : state) {
        OrvekSampleAsset* asset = orvek_sample_asset_create(left.data(), right.data(), frames, orvek_scenes::sampleRate);
        benchmark::DoNotOptimize(asset);
        orvek_sample_asset_destroy(asset);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frames * 8);
}

// The inspector's waveform of one lane (160 points) in kit 2.
void BM_Waveform(benchmark::State& state) {
    OrvekEngine* e = orvek_create();
    orvek_set_kit(e, 2);
    float mins[160], maxs[160];
    for (auto _ : state) {
        orvek_waveform(e, static_cast<uint32_t>(state.range(0)), mins, maxs, 160);
        benchmark::DoNotOptimize(mins);
        benchmark::DoNotOptimize(maxs);
    }
    orvek_destroy(e);
}

} // namespace

BENCHMARK(BM_Stopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstStrike)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseScene)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DenseSceneRecording)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcidLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TakePlayback)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrumVoices)->Arg(0)->Arg(1)->Arg(4)->Arg(12)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstStrikeSetterEveryBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetterWhileRendering)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SampleBank)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleAssetCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Waveform)->Arg(0)->Arg(4)->Arg(11)->Arg(16)->Unit(benchmark::kMicrosecond);
