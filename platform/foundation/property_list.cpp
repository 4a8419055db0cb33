/*
 * Converts between Value trees and property list bytes by way of libplist's node trees. encode
 * builds nodes with toNode and has libplist write them; decode checks the raw bytes, lets libplist
 * parse them and copies the nodes out with fromNode. Both directions apply the same depth limit
 * and the same text rule, and refuse what breaks them with a PropertyListError. Dictionary keeps
 * its entries sorted by key and free of duplicates, which its binary search depends on.
 */
#include "platform/foundation/property_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <plist/plist.h>

#include "platform/foundation/property_list_scan.h"

namespace platform {

namespace {

std::string describe(PropertyListError::Code code) {
    switch (code) {
    case PropertyListError::Code::readCorrupt:
        return "The data couldn't be read because it isn't in the correct format.";
    case PropertyListError::Code::writeInvalid:
        return "The data couldn't be written because it isn't in the correct format.";
    }
    // Reached only by a value that is none of the enumerators.
    return "The property list could not be read or written.";
}

} // namespace

PropertyListError::PropertyListError(Code code) : Error(describe(code)), code_(code) {}

namespace plist {

// --- Dictionary ---

std::vector<Dictionary::Entry>::const_iterator Dictionary::lowerBound(std::string_view key) const {
    // Compares against the view directly, so a lookup builds no string. The result is the first
    // entry whose key is not less than the one sought, which is also where a new key belongs.
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& entry, std::string_view k) { return entry.first < k; });
}

const Value* Dictionary::find(std::string_view key) const {
    const auto found = lowerBound(key);
    // lowerBound may stop at a larger key or at the end, so equality must still be checked.
    return found != entries_.end() && found->first == key ? &found->second : nullptr;
}

Value* Dictionary::find(std::string_view key) {
    // Dropping const is allowed because this overload runs only on a dictionary that is not const
    // itself.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

void Dictionary::set(std::string key, Value value) {
    // The search gives a const iterator; its distance from the start turns it into one that can be
    // written through.
    const auto position = entries_.begin() + (lowerBound(key) - entries_.cbegin());
    if (position != entries_.end() && position->first == key) {
        position->second = std::move(value);
    } else {
        // Inserting at the lower bound keeps the entries sorted.
        entries_.emplace(position, std::move(key), std::move(value));
    }
}

std::optional<Dictionary> Dictionary::fromUniqueEntries(std::vector<Entry> entries) {
    // Sorting puts equal keys side by side, so comparing neighbours finds each repeat: b, a, b
    // becomes a, b, b.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    const auto repeated = std::adjacent_find(entries.begin(), entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.first == b.first; });
    if (repeated != entries.end()) {
        return std::nullopt;
    }
    Dictionary dictionary;
    dictionary.entries_ = std::move(entries);
    return dictionary;
}

bool Dictionary::erase(std::string_view key) {
    const auto found = lowerBound(key);
    if (found == entries_.end() || found->first != key) {
        return false;
    }
    entries_.erase(found);
    return true;
}

// --- Coding ---

namespace {

// Frees a node together with its children, so only the root of a finished tree needs an owner.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// For the iterators and key copies that libplist allocates and the caller must free.
struct Freeing {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Well-formed UTF-8 without NUL: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isPlainUTF8(std::string_view text) {
    // Each round checks one whole character. For E2 82 AC, count is 2, both following bytes lie in
    // 80 to BF, and i moves on by 3.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0) {
            return false;
        }
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t count;
        // The range allowed for the second byte, narrowed below for certain lead bytes; later
        // bytes are always held to 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms.
        if (byte >= 0xC2 && byte <= 0xDF) {
            count = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            count = 2;
            // After E0 a second byte below A0 would be overlong; after ED one above 9F would
            // encode a surrogate.
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            count = 3;
            // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
            // U+10FFFF.
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // i is less than the size here, so the subtraction cannot wrap around.
        if (text.size() - i - 1 < count) {
            return false;
        }
        for (std::size_t k = 1; k <= count; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += count + 1;
    }
    return true;
}

// A binary property list names each shared object once and libplist copies it for every
// reference; a tree is allowed as many nodes as the encoding has bytes, plus room for small ones.
std::uint64_t maximumBinaryNodes(std::size_t size) { return std::uint64_t{size} + 4096; }

[[noreturn]] void refuseWrite() { throw PropertyListError(PropertyListError::Code::writeInvalid); }
[[noreturn]] void refuseRead() { throw PropertyListError(PropertyListError::Code::readCorrupt); }

// Takes ownership of a newly made node; null is treated as a failed allocation.
Node checked(plist_t node) {
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    return Node(node);
}

// Builds the node for a value and, recursively, for its contents. The root has depth 0, and a
// container at maximumDepth is refused while a plain value there is still accepted. If a nested
// call throws, the nodes made so far are freed by their Node owners.
Node toNode(const Value& value, std::size_t depth) {
    switch (value.type()) {
    case Value::Type::dictionary: {
        if (depth >= maximumDepth) refuseWrite();
        Node node = checked(plist_new_dict());
        for (const auto& [key, item] : *value.dictionary()) {
            // The key is handed over as a C string, which a NUL would cut short.
            if (!isPlainUTF8(key)) refuseWrite();
            Node child = toNode(item, depth + 1);
            // The dictionary node takes over the child, so its Node must give it up or it would be
            // freed twice.
            plist_dict_set_item(node.get(), key.c_str(), child.release());
        }
        return node;
    }
    case Value::Type::array: {
        if (depth >= maximumDepth) refuseWrite();
        Node node = checked(plist_new_array());
        for (const Value& item : *value.array()) {
            Node child = toNode(item, depth + 1);
            plist_array_append_item(node.get(), child.release());
        }
        return node;
    }
    case Value::Type::integer:
        // libplist keeps the 64 bits and writes them as a signed integer.
        return checked(plist_new_uint(static_cast<std::uint64_t>(*value.integer())));
    case Value::Type::real:
        return checked(plist_new_real(*value.real()));
    case Value::Type::boolean:
        return checked(plist_new_bool(*value.boolean() ? 1 : 0));
    case Value::Type::string: {
        const std::string& text = *value.string();
        if (!isPlainUTF8(text)) refuseWrite();
        return checked(plist_new_string(text.c_str()));
    }
    case Value::Type::data: {
        const Data& bytes = *value.data();
        // data() of an empty vector may be null; libplist gets a valid pointer in either case.
        const char* start = bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
        return checked(plist_new_data(start, bytes.size()));
    }
    }
    refuseWrite();
}

// Copies a node and its contents into a Value without taking ownership, so the caller still frees
// the tree. Depth counts as in toNode.
Value fromNode(plist_t node, std::size_t depth) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        if (depth >= maximumDepth) refuseRead();
        std::vector<Dictionary::Entry> entries;
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(node, &raw);
        // Owns the iterator from here on, so that a refusal in the middle of the loop frees it
        // too.
        const std::unique_ptr<void, Freeing> iterator(raw);
        if (!iterator) throw std::bad_alloc();
        for (;;) {
            // libplist asserts when asked for the text of a node that is no key, so the key node
            // is looked at before its text is read.
            plist_t item = nullptr;
            plist_dict_next_item(node, raw, nullptr, &item);
            if (item == nullptr) {
                break;
            }
            const plist_t keyNode = plist_dict_item_get_key(item);
            if (keyNode == nullptr || plist_get_node_type(keyNode) != PLIST_KEY) refuseRead();
            char* rawKey = nullptr;
            plist_get_key_val(keyNode, &rawKey);
            const std::unique_ptr<char, Freeing> key(rawKey);
            // The key is checked before it is copied, so the dictionary holds only well-formed
            // text.
            if (!key || !isPlainUTF8(key.get())) refuseRead();
            entries.emplace_back(key.get(), fromNode(item, depth + 1));
        }
        // A missing item also ends the loop, so the count shows whether it stopped before the real
        // end.
        if (entries.size() != plist_dict_get_size(node)) refuseRead();
        std::optional<Dictionary> dictionary = Dictionary::fromUniqueEntries(std::move(entries));
        // A repeated key is refused, not settled by picking one of its values.
        if (!dictionary) refuseRead();
        return std::move(*dictionary);
    }
    case PLIST_ARRAY: {
        if (depth >= maximumDepth) refuseRead();
        Array array;
        plist_array_iter raw = nullptr;
        plist_array_new_iter(node, &raw);
        const std::unique_ptr<void, Freeing> iterator(raw);
        if (!iterator) throw std::bad_alloc();
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, raw, &item);
            if (item == nullptr) {
                break;
            }
            array.push_back(fromNode(item, depth + 1));
        }
        // As for dictionaries, a loop that ended early is caught by the count.
        if (array.size() != plist_array_get_size(node)) refuseRead();
        return array;
    }
    case PLIST_UINT: {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // The counterpart of the cast to unsigned in toNode.
        return static_cast<Integer>(bits);
    }
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(node, &real);
        return real;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t boolean = 0;
        plist_get_bool_val(node, &boolean);
        return boolean != 0;
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (text == nullptr) refuseRead();
        const std::string_view view(text, std::strlen(text));
        // A string cut short by a NUL character is refused rather than shortened.
        if (view.size() != length || !isPlainUTF8(view)) refuseRead();
        return std::string(view);
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        // Empty data may come without a pointer, and is a valid value, not an error.
        if (bytes == nullptr || length == 0) {
            return Data{};
        }
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
        return Data(first, first + length);
    }
    default:
        // Node types with no counterpart in Value, such as dates and UIDs, are refused.
        refuseRead();
    }
}

} // namespace

Bytes encode(const Value& value, Format format) {
    // The whole tree is built, and its depth and text checked, before anything is written.
    const Node root = toNode(value, 0);
    char* raw = nullptr;
    std::uint32_t length = 0;
    if (format == Format::binary) {
        plist_to_bin(root.get(), &raw, &length);
    } else {
        plist_to_xml(root.get(), &raw, &length);
    }
    // The output must be freed by the function that matches the format it was written in.
    const auto release = [format](char* text) {
        format == Format::binary ? plist_to_bin_free(text) : plist_to_xml_free(text);
    };
    const std::unique_ptr<char, decltype(release)> text(raw, release);
    // No output means that libplist could not write the tree.
    if (!text) {
        refuseWrite();
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.get());
    // The bytes are copied because libplist's buffer is freed on return.
    return Bytes(first, first + length);
}

Value decode(std::span<const std::uint8_t> bytes) {
    // libplist takes 32-bit lengths. Without this limit the cast below would wrap, and 4 GiB plus
    // 10 bytes would be read as 10.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        refuseRead();
    }
    const char* text = reinterpret_cast<const char*>(bytes.data());
    const auto length = static_cast<std::uint32_t>(bytes.size());
    plist_t raw = nullptr;
    // libplist recurses once per level while building and freeing a tree, so depth is refused
    // before it builds one. The XML bound leaves room for the root element and a leaf.
    if (plist_is_binary(text, length)) {
        // Also bounds how far shared objects may multiply: 100 bytes may expand to at most 4196
        // nodes.
        if (!binaryWithinBounds(bytes, maximumDepth, maximumBinaryNodes(bytes.size()))) {
            refuseRead();
        }
        plist_from_bin(text, length, &raw);
    } else {
        // XML allows no NUL character; libplist would cut the text short at one.
        if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end() ||
            !xmlNestsWithin(bytes, maximumDepth + 2)) {
            refuseRead();
        }
        plist_from_xml(text, length, &raw);
    }
    // Owns the parsed tree, so it is freed even when fromNode throws.
    const Node root(raw);
    if (!root) {
        refuseRead();
    }
    // The result holds copies, not pointers into the tree, which is freed on return.
    return fromNode(root.get(), 0);
}

} // namespace plist
} // namespace platform
