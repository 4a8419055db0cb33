// What the side-by-side comparison plays, from the engine and the benchmark scenes themselves:
//   compare_material first-strike   the default project's tempo, length and rows: one line per
//                                   track (16 drum lanes, then the acid lane), its step levels
//                                   (0 off, 1 on, 2 accent, 3 ghost)
//   compare_material acid           the acid line: lines "step status note velocity", step in sixteenths
#include <cstdio>
#include <string>

#include "../scenes.h"

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "first-strike") {
        OrvekEngine* engine = orvek_create();
        const OrvekWorkspace workspace = orvek_workspace(engine);
        const OrvekPattern& pattern = workspace.patterns[workspace.slot];
        std::printf("tempo %u\nlength %u\n", workspace.current.tempo, pattern.length);
        for (uint32_t lane = 0; lane < 17; ++lane) {
            std::printf("lane %u", lane);
            for (uint32_t step = 0; step < pattern.length; ++step) {
                std::printf(" %u", (pattern.rows[(step / 16) * 17 + lane] >> (2 * (step % 16))) & 3u);
            }
            std::printf("\n");
        }
        orvek_destroy(engine);
        return 0;
    }
    if (what == "acid") {
        for (const orvek_scenes::AcidEvent& e : orvek_scenes::acidLine()) {
            std::printf("%g %u %u %u\n", e.step, e.status, e.note, e.velocity);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: compare_material first-strike|acid\n");
    return 2;
}
