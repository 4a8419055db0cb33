// Renders a fixed number of buffers of one benchmark scene and nothing else, so that an instruction
// count of the render (valgrind --tool=callgrind, which counts the same whatever else the machine
// does) compares two builds exactly where timings on a shared machine vary.
//
//   render_scene <scene> [buffers]   scene: stopped, first-strike, dense0, dense1, dense2, acid,
//                                    voices<N> (N drum voices sounding); buffers: 300 by default
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../scenes.h"

int main(int argc, char** argv) {
    using orvek_scenes::Kind;
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_scene <scene> [buffers]\n");
        return 2;
    }
    const std::string name = argv[1];
    const long buffers = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 300;
    Kind kind;
    uint32_t voices = 0, kit = 2;
    if (name == "stopped") {
        kind = Kind::Stopped;
    } else if (name == "first-strike") {
        kind = Kind::FirstStrike;
    } else if (name.size() == 6 && name.starts_with("dense") && name[5] >= '0' && name[5] <= '2') {
        kind = Kind::Dense;
        kit = static_cast<uint32_t>(name[5] - '0');
    } else if (name == "acid") {
        kind = Kind::AcidLine;
    } else if (name.starts_with("voices") && name.size() > 6) {
        kind = Kind::Voices;
        voices = static_cast<uint32_t>(std::strtoul(name.c_str() + 6, nullptr, 10));
    } else {
        std::fprintf(stderr, "render_scene: unknown scene \"%s\"\n", name.c_str());
        return 2;
    }
    if (buffers <= 0) {
        std::fprintf(stderr, "render_scene: the buffer count must be positive\n");
        return 2;
    }
    orvek_scenes::Scene scene(kind, voices, kit);
    for (long b = 0; b < buffers; ++b) {
        scene.render();
        scene.maintain();
    }
    return 0;
}
