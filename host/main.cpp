// orvek-host: loads the Orvek audio unit the way a plugin host does. The window programs
// (snapshot, run) live in orvek-host-window beside it, which it starts in its place, so that a
// render loads none of the window's libraries.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "host/render_command.h"

namespace {

using Run = int (*)(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

struct Command {
    std::string_view name;
    std::string_view summary;
    Run run; // null: the command runs in the window program
};

constexpr Command commands[] = {
    {"render", "render the instrument into a WAV file", orvek::host::runRender},
#if ORVEK_HOST_WINDOW
    {"snapshot", "draw the editor into a PNG file", nullptr},
    {"run", "play the instrument with its editor in a window", nullptr},
#endif
};

void usage(std::ostream& out) {
    out << "usage: orvek-host COMMAND [OPTIONS]\n\ncommands:\n";
    for (const Command& command : commands) out << "  " << command.name << "    " << command.summary << "\n";
    out << "\nRun 'orvek-host COMMAND --help' for the options of a command.\n";
}

// Replaces this process with the window program beside it, given the same arguments.
int runInWindowProgram(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path program = (error ? std::filesystem::path(argv[0]) : self).parent_path() / "orvek-host-window";
    const std::string path = program.string();
    argv[0] = const_cast<char*>(path.c_str());
    ::execv(path.c_str(), argv);
    std::cerr << "orvek-host: cannot start " << path << ": " << std::strerror(errno) << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        usage(std::cerr);
        return 2;
    }
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        usage(std::cout);
        return 0;
    }
    for (const Command& command : commands) {
        if (command.name != arguments[0]) continue;
        if (command.run == nullptr) return runInWindowProgram(argv);
        return command.run(std::span(arguments).subspan(1), std::cout, std::cerr);
    }
    std::cerr << "orvek-host: unknown command '" << arguments[0] << "'.\n\n";
    usage(std::cerr);
    return 2;
}
