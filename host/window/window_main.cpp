// orvek-host-window: `orvek-host snapshot` and `orvek-host run`, which orvek-host starts in its
// place with the same arguments.
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "host/window/run_command.h"
#include "host/window/snapshot_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const std::span<const std::string_view> options = std::span(arguments).subspan(arguments.empty() ? 0 : 1);
    if (!arguments.empty() && arguments[0] == "snapshot") return orvek::host::runSnapshot(options, std::cout, std::cerr);
    if (!arguments.empty() && arguments[0] == "run") return orvek::host::runWindow(options, std::cout, std::cerr);
    std::cerr << "usage: orvek-host-window snapshot|run [OPTIONS] (as orvek-host snapshot and run)\n";
    return 2;
}
