// Bounded looks over property-list bytes before libplist builds a tree of them: libplist recurses
// once per nesting level while parsing and freeing, so a deep input must be refused unparsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::plist {

// True when the XML text nests no more than `maximumElements` elements inside one another
// (comments, CDATA sections, processing instructions and the document type are skipped).
// Linear in the size of the text.
bool xmlNestsWithin(std::span<const std::uint8_t> text, std::size_t maximumElements);

// True when the binary form is one libplist may parse: the trailer, offset table and every
// reachable object lie in bounds, no string holds a NUL (libplist aborts on such a key), no
// container reaches itself, containers nest at most `maximumContainers` deep, and the tree the
// references spell out (a shared object counts once per reference) has at most `maximumNodes`
// nodes. Linear in the size of the bytes.
bool binaryWithinBounds(std::span<const std::uint8_t> bytes, std::size_t maximumContainers, std::uint64_t maximumNodes);

} // namespace platform::plist
