// User-perceived characters (extended grapheme clusters) of UTF-8 text.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

// The text split into its grapheme clusters, each a view into `utf8`. Bytes that are not valid
// UTF-8 count as replacement characters.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);

} // namespace platform
