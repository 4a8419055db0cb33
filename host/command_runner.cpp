/*
 * Answers a help request before the body runs, so it works beside otherwise bad arguments, and
 * maps exceptions to exit statuses.
 */
#include "host/command_runner.h"

#include <exception>

#include "host/arguments.h"
#include "host/host_error.h"

namespace orvek::host {

int runCommand(std::string_view program, std::string_view usage, std::span<const std::string_view> arguments,
               std::ostream& out, std::ostream& err, const std::function<void()>& body) {
    if (asksForHelp(arguments)) {
        out << usage;
        return 0;
    }
    // UsageError is also a platform::Error, so its handler comes first; otherwise a bad command
    // line would exit with 1 and no usage text.
    try {
        body();
    } catch (const UsageError& error) {
        err << program << ": " << error.description() << "\n" << usage;
        return 2;
    } catch (const platform::Error& error) {
        err << program << ": " << error.description() << "\n";
        return 1;
    } catch (const std::exception& error) {
        err << program << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace orvek::host
