// The user's Application Support folder, where the system keeps its per-user folders.
#pragma once

#include <filesystem>

namespace platform {

// $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share when $HOME is an
// absolute path. Throws platform::Error when neither can be determined. Creates nothing.
std::filesystem::path applicationSupportFolder();

} // namespace platform
