// orvek: the standalone drum machine.
#include <iostream>
#include <string_view>
#include <vector>

#include "host/window/standalone_app.h"

// Leaves out the program name, so the option parser starts at the user's first argument.
int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return orvek::host::runStandalone(arguments, std::cout, std::cerr);
}
