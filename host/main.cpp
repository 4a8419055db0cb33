// orvek-host: loads the Orvek audio unit the way a plugin host does.
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "host/render_command.h"
#if ORVEK_HOST_WINDOW
#include "host/window/run_command.h"
#include "host/window/snapshot_command.h"
#endif

namespace {

struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);
};

// The usage text and the dispatch in main() both walk this table, so a new row is enough to list
// and run a command. The window commands exist only in builds where ORVEK_HOST_WINDOW is set.
constexpr Command commands[] = {
    {"render", "render the instrument into a WAV file", orvek::host::runRender},
#if ORVEK_HOST_WINDOW
    {"snapshot", "draw the editor into a PNG file", orvek::host::runSnapshot},
    {"run", "play the instrument with its editor in a window", orvek::host::runWindow},
#endif
};

void usage(std::ostream& out) {
    out << "usage: orvek-host COMMAND [OPTIONS]\n\ncommands:\n";
    for (const Command& command : commands) out << "  " << command.name << "    " << command.summary << "\n";
    out << "\nRun 'orvek-host COMMAND --help' for the options of a command.\n";
}

} // namespace

int main(int argc, char** argv) {
    // Skips the program name. The views point into argv and copy no text.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        // A missing command is an error, so the usage goes to stderr with status 2; requested help
        // goes to stdout with 0.
        usage(std::cerr);
        return 2;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        usage(std::cout);
        return 0;
    }
    for (const Command& command : commands) {
        if (command.name == arguments[0]) {
            // The command's own name is dropped: for "render --out a.wav", runRender sees only
            // "--out" and "a.wav".
            return command.run(std::span(arguments).subspan(1), std::cout, std::cerr);
        }
    }
    std::cerr << "orvek-host: unknown command '" << arguments[0] << "'.\n\n";
    usage(std::cerr);
    return 2;
}
