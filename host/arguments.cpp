/*
 * Converts option text to numbers and steps through the argument list for the host programs. A
 * command loops on next() and calls value() for options that take one, then passes the text to a
 * parse function, or calls unknown() for a name it does not recognise. The reader keeps the
 * current option name so that its errors can mention it. Its views do not own the text, so the
 * arguments must outlive it.
 */
#include "host/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/host_error.h"

namespace orvek::host {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Gives the shortest text that reads back as the same double, so a limit of 0.1 appears as 0.1 and
// not 0.100000.
std::string shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

} // namespace

double parseNumberOption(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing must use up the whole text, so "12x" is refused. The finite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError(std::string(option) + " needs a number, not " + quoted(text) + ".");
    }
    return value;
}

std::uint32_t parseCountOption(std::string_view option, std::string_view text, std::uint32_t low, std::uint32_t high) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both limits are allowed values. "-1" does not parse as unsigned, "1.5" leaves text over, and
    // a number too large for 32 bits reports an error.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + quoted(text) + ".");
    }
    return value;
}

double parseRangeOption(std::string_view option, std::string_view text, double low, double high) {
    const double value = parseNumberOption(option, text);
    if (value < low || value > high) {
        throw UsageError(std::string(option) + " must be from " + shortest(low) + " to " + shortest(high) + ", not " +
                         quoted(text) + ".");
    }
    return value;
}

bool OptionReader::next(std::string_view& option) {
    if (index_ >= arguments_.size()) return false;
    option_ = arguments_[index_++];
    option = option_;
    return true;
}

std::string_view OptionReader::value() {
    // The next argument is taken whatever it looks like, so "-3" works as a value, and so would
    // another option's name.
    if (index_ >= arguments_.size()) throw UsageError(std::string(option_) + " needs a value.");
    return arguments_[index_++];
}

void OptionReader::unknown() const { throw UsageError("unknown option " + quoted(option_) + "."); }

bool asksForHelp(std::span<const std::string_view> arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](std::string_view a) { return a == "--help" || a == "-h"; });
}

} // namespace orvek::host
