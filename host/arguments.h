// Command-line option values of the host programs. Each reader throws UsageError naming the
// option and the text it could not use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvek::host {

double parseNumberOption(std::string_view option, std::string_view text);
std::uint32_t parseCountOption(std::string_view option, std::string_view text, std::uint32_t low, std::uint32_t high);
double parseRangeOption(std::string_view option, std::string_view text, double low, double high);

// Walks "--name value" pairs and flags.
class OptionReader {
public:
    explicit OptionReader(std::span<const std::string_view> arguments) : arguments_(arguments) {}
    // The next option's name, or false at the end.
    bool next(std::string_view& option);
    // The value after the current option (UsageError when there is none).
    std::string_view value();
    // UsageError for the current option: it is not one of the command's.
    [[noreturn]] void unknown() const;

private:
    std::span<const std::string_view> arguments_;
    std::size_t index_ = 0;
    std::string_view option_;
};

// Whether the arguments ask for the usage text.
bool asksForHelp(std::span<const std::string_view> arguments);

} // namespace orvek::host
