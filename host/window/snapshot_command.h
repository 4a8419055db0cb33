// `orvek-host snapshot`: builds the audio unit and its view controller as a host does, lets
// the editor install and draws it into a PNG file.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "editor/shell/orvek_view.h"

namespace orvek::host {

struct SnapshotOptions {
    std::filesystem::path out;
    double width = 1280;
    double height = 720;
    std::optional<OrvekView::Section> section;
    bool samplesBank = false; // the Sequencer section's Samples bank (standalone only)
    bool standalone = false;
    std::optional<std::filesystem::path> state; // a saved host state restored first
};

extern const char* const snapshotUsage;

// Throws UsageError for a command line that cannot be drawn.
SnapshotOptions parseSnapshotOptions(std::span<const std::string_view> arguments);

// Throws HostError.
void writeSnapshot(const SnapshotOptions& options);

int runSnapshot(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

} // namespace orvek::host
