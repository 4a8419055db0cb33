#include "platform/foundation/application_support.h"

#include <cstdlib>

#include "platform/foundation/error.h"

namespace platform {

namespace {

// The variable's value when it names an absolute path; an empty or relative value counts as unset.
const char* absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return nullptr;
    }
    return value;
}

} // namespace

std::filesystem::path applicationSupportFolder() {
    if (const char* data = absoluteVariable("XDG_DATA_HOME")) {
        return std::filesystem::path(data);
    }
    if (const char* home = absoluteVariable("HOME")) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    throw Error("The Application Support folder could not be found: neither XDG_DATA_HOME nor HOME is an absolute path.");
}

} // namespace platform
