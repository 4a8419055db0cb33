// Runs one host command: prints the usage text when asked, and turns the errors the command
// throws into a message and an exit status (2 for a bad command line, 1 for a failure).
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string_view>

namespace orvek::host {

int runCommand(std::string_view program, std::string_view usage, std::span<const std::string_view> arguments,
               std::ostream& out, std::ostream& err, const std::function<void()>& body);

} // namespace orvek::host
