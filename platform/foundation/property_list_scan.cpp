/*
 * Checks the raw bytes of an XML or binary property list against limits on nesting and size,
 * without building a tree. The XML side moves one cursor forward through the text and counts the
 * elements still open. The binary side takes the trailer, then every object in the offset table,
 * then the references from the top object down, and each step relies on bounds the one before has
 * proved. That last walk keeps its own stack instead of recursing, so deep input cannot exhaust
 * the call stack.
 */
#include "platform/foundation/property_list_scan.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::plist {

namespace {

// --- XML ---

class XmlScanner {
public:
    explicit XmlScanner(std::span<const std::uint8_t> text)
        : text_(reinterpret_cast<const char*>(text.data()), text.size()) {}

    // With a maximum of 2, two nested elements pass, while a third start tag inside them makes
    // depth 3 and ends the scan. Tag names are not compared, so any end tag closes a level.
    bool nestsWithin(std::size_t maximum) {
        std::size_t depth = 0;
        while ((at_ = text_.find('<', at_)) != text_.npos) {
            const std::string_view rest = text_.substr(at_);
            if (rest.starts_with("<!--")) {
                skipPast("-->");
            } else if (rest.starts_with("<![CDATA[")) {
                skipPast("]]>");
            } else if (rest.starts_with("<?")) {
                skipPast("?>");
            } else if (rest.starts_with("<!")) {
                skipDeclaration();
            } else if (rest.starts_with("</")) {
                // A stray end tag at depth 0 leaves it there; the unsigned count would otherwise
                // wrap to a huge value.
                depth -= depth > 0 ? 1 : 0;
                skipTag();
            } else if (!skipTag()) { // an element that is not empty opens a level
                if (++depth > maximum) return false;
            }
        }
        return true;
    }

private:
    void skipPast(std::string_view end) {
        const std::size_t found = text_.find(end, at_);
        at_ = found == text_.npos ? text_.size() : found + end.size();
    }

    // Skips a tag up to its '>' outside quoted attribute values; true when it ends with "/>".
    bool skipTag() {
        // Holds the quote character that opened the current attribute value, so that a '>' or the
        // other kind of quote inside it does not end anything.
        char quote = 0;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++at_;
                return text_[at_ - 2] == '/';
            }
        }
        return false;
    }

    // A document type declaration, with an internal subset in brackets.
    void skipDeclaration() {
        const std::size_t close = text_.find('>', at_);
        const std::size_t bracket = text_.find('[', at_);
        // npos is the largest value, so a declaration without a bracket fails this test and goes
        // straight to its '>'.
        if (bracket < close) {
            at_ = bracket;
            skipPast("]");
        }
        skipPast(">");
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// --- Binary ---

std::uint64_t readBigEndian(std::span<const std::uint8_t> bytes) {
    // Bytes 01 2C give 1 * 256 + 44 = 300. Eight bytes fill the result, and callers pass no more.
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

class BinaryScanner {
public:
    explicit BinaryScanner(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool withinBounds(std::size_t maximumContainers, std::uint64_t maximumNodes) {
        if (!readTrailer()) return false;
        // enter() later dereferences object() and container() without a test, which holds only
        // because each index has passed here first.
        for (std::uint64_t index = 0; index < objectCount_; ++index) {
            if (!objectAcceptable(index)) return false;
        }
        return treeWithin(maximumContainers, maximumNodes);
    }

private:
    static constexpr std::size_t headerSize = 8;
    static constexpr std::size_t trailerSize = 32;

    struct Object {
        unsigned kind = 0;
        std::uint64_t count = 0;      // elements, pairs, bytes or UTF-16 units
        std::size_t contentStart = 0; // the first byte after the marker and count
    };

    struct Container {
        std::size_t refsStart = 0;
        std::uint64_t refCount = 0;
    };

    bool readTrailer() {
        if (bytes_.size() < headerSize + trailerSize) return false;
        trailerStart_ = bytes_.size() - trailerSize;
        const auto trailer = bytes_.subspan(trailerStart_);
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = readBigEndian(trailer.subspan(8, 8));
        topObject_ = readBigEndian(trailer.subspan(16, 8));
        tableStart_ = readBigEndian(trailer.subspan(24, 8));
        // The order matters: the sizes are known to be nonzero before the division, and
        // tableStart_ to be no larger than trailerStart_ before the subtraction. Dividing avoids
        // the overflow a product could have. With trailerStart_ 28, tableStart_ 20 and 2-byte
        // offsets, at most 4 objects fit. An objectCount_ of 0 fails the last test.
        return offsetSize_ >= 1 && offsetSize_ <= 8 && refSize_ >= 1 && refSize_ <= 8 && tableStart_ >= headerSize &&
               tableStart_ <= trailerStart_ && objectCount_ <= (trailerStart_ - tableStart_) / offsetSize_ &&
               topObject_ < objectCount_;
    }

    std::optional<Object> object(std::uint64_t index) const {
        const std::uint64_t offset =
            readBigEndian(bytes_.subspan(static_cast<std::size_t>(tableStart_ + index * offsetSize_), offsetSize_));
        if (offset < headerSize || offset >= trailerStart_) return std::nullopt;
        std::size_t position = static_cast<std::size_t>(offset);
        const std::uint8_t marker = bytes_[position++];
        // The marker's high four bits are the kind, the low four a short count. Marker 5F followed
        // by 11 01 2C means kind 5 with its count in a 2-byte integer, 300, and content starting 4
        // bytes past the marker's offset.
        Object object{static_cast<unsigned>(marker >> 4), marker & 0x0Fu, 0};
        if (object.count == 0x0F && object.kind >= 0x4 && object.kind != 0x8) {
            // The count follows as an integer object of 2^n bytes.
            if (position >= trailerStart_ || (bytes_[position] >> 4) != 0x1) return std::nullopt;
            const std::size_t size = std::size_t{1} << (bytes_[position] & 0x0F);
            ++position;
            if (size > 8 || size > trailerStart_ - position) return std::nullopt;
            object.count = readBigEndian(bytes_.subspan(position, size));
            position += size;
        }
        // contentStart is at most trailerStart_ here, so the subtractions in container() and
        // objectAcceptable() cannot wrap.
        object.contentStart = position;
        return object;
    }

    // The references of an array, set or dictionary (keys, then values), in bounds.
    std::optional<Container> container(const Object& object) const {
        // A dictionary of n pairs has 2n references. With 20 bytes left and 2-byte references
        // there is room for 10, thus 5 pairs; comparing with the quotient keeps a huge count from
        // overflowing in a multiplication.
        const std::uint64_t perElement = object.kind == 0xD ? 2 : 1;
        const std::uint64_t room = (trailerStart_ - object.contentStart) / refSize_;
        if (object.count > room / perElement) return std::nullopt;
        return Container{object.contentStart, object.count * perElement};
    }

    static bool isContainer(unsigned kind) { return kind == 0xA || kind == 0xC || kind == 0xD; }

    bool objectAcceptable(std::uint64_t index) const {
        const std::optional<Object> found = object(index);
        if (!found) return false;
        if (isContainer(found->kind)) return container(*found).has_value();
        if (found->kind != 0x5 && found->kind != 0x6) return true;
        const std::uint64_t unit = found->kind == 0x5 ? 1 : 2;
        if (found->count > (trailerStart_ - found->contentStart) / unit) return false;
        for (std::uint64_t k = 0; k < found->count; ++k) {
            const std::size_t at = found->contentStart + static_cast<std::size_t>(k * unit);
            // In two-byte strings a single zero byte is normal, as in 00 41 for 'A'; only a unit
            // with both bytes zero is a NUL.
            if (bytes_[at] == 0 && (unit == 1 || bytes_[at + 1] == 0)) return false;
        }
        return true;
    }

    std::uint64_t reference(const Container& container, std::uint64_t k) const {
        return readBigEndian(bytes_.subspan(container.refsStart + static_cast<std::size_t>(k * refSize_), refSize_));
    }

    // A depth-first walk from the top object, each object's container height and node count
    // computed once; an object met again while it is still open is a cycle.
    bool treeWithin(std::size_t maximumContainers, std::uint64_t maximumNodes) const {
        enum class Mark : std::uint8_t { unseen, open, done };
        struct Seen { // eight bytes: one per object of the table
            std::uint32_t nodes = 1; // saturates just above the bound
            std::uint16_t height = 0;
            Mark mark = Mark::unseen;
        };
        // Kept below the 32-bit maximum so that the saturated value, nodeBound + 1, still fits in
        // Seen::nodes.
        const std::uint32_t nodeBound = static_cast<std::uint32_t>(std::min<std::uint64_t>(maximumNodes, 0xFFFFFFFE));
        struct Frame {
            std::uint64_t index;
            Container refs;
            std::uint64_t next = 0;
            Seen result{1, 1, Mark::done};
        };
        std::vector<Seen> seen(static_cast<std::size_t>(objectCount_));
        std::vector<Frame> stack;
        Seen top;

        // Adds a finished object to the container that refers to it; false when too large.
        const auto fold = [&](const Seen& child) {
            if (stack.empty()) {
                top = child;
                return true;
            }
            // Shared objects count per reference without being walked again: an array of ten
            // references to one array of ten strings has 1 + 10 * 11 = 111 nodes. The height test
            // catches what the stack limit cannot, a finished container met again at a deeper
            // place.
            Seen& parent = stack.back().result;
            parent.height = std::max<std::uint16_t>(parent.height, child.height + 1);
            parent.nodes = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{parent.nodes} + child.nodes, std::uint64_t{nodeBound} + 1));
            return parent.height <= maximumContainers && parent.nodes <= nodeBound;
        };
        // Opens an object, or folds it when it needs no walk; false for a cycle or too deep.
        const auto enter = [&](std::uint64_t index) {
            Seen& entry = seen[static_cast<std::size_t>(index)];
            if (entry.mark == Mark::open) return false;
            if (entry.mark == Mark::done) return fold(entry);
            const Object found = *object(index);
            if (!isContainer(found.kind)) {
                entry.mark = Mark::done;
                return fold(entry);
            }
            if (stack.size() >= maximumContainers) return false;
            entry.mark = Mark::open;
            stack.push_back(Frame{index, *container(found)});
            return true;
        };

        if (!enter(topObject_)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.refs.refCount) {
                // The frame's next index moves on before enter() runs, because enter() may push
                // onto the stack and leave this frame reference dangling; the loop then fetches
                // the top frame anew.
                const std::uint64_t child = reference(frame.refs, frame.next++);
                if (child >= objectCount_ || !enter(child)) return false;
                continue;
            }
            Seen& entry = seen[static_cast<std::size_t>(frame.index)];
            // Overwriting the entry also turns its mark from open to done. The frame is popped
            // before fold() so that the result goes to the parent and not to itself.
            entry = frame.result;
            stack.pop_back();
            if (!fold(entry)) return false;
        }
        return top.nodes <= nodeBound;
    }

    std::span<const std::uint8_t> bytes_;
    // These fields are set by readTrailer() and are fit for use only once it has returned true.
    std::size_t trailerStart_ = 0;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    std::uint64_t tableStart_ = 0;
};

} // namespace

bool xmlNestsWithin(std::span<const std::uint8_t> text, std::size_t maximumElements) {
    return XmlScanner(text).nestsWithin(maximumElements);
}

bool binaryWithinBounds(std::span<const std::uint8_t> bytes, std::size_t maximumContainers, std::uint64_t maximumNodes) {
    return BinaryScanner(bytes).withinBounds(maximumContainers, maximumNodes);
}

} // namespace platform::plist
