// Property-list values (dictionaries with string keys, arrays, integers, reals, booleans, strings
// and data) and their binary and XML forms, read and written through libplist.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/error.h"

namespace platform {

class PropertyListError : public Error {
public:
    enum class Code {
        readCorrupt,  // the bytes are no property list of the supported value types
        writeInvalid, // the value cannot be written (text that is not valid UTF-8, or nested too deeply)
    };

    explicit PropertyListError(Code code);

    Code code() const noexcept { return code_; }

private:
    Code code_;
};

namespace plist {

class Value;

using Array = std::vector<Value>;
using Integer = std::int64_t;
using Data = Bytes;

// Values by string key; each key at most once. Entries are kept in key order, so two
// dictionaries with the same entries are equal and encode to the same bytes.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    // The entries as one dictionary, or nothing when a key repeats.
    static std::optional<Dictionary> fromUniqueEntries(std::vector<Entry> entries);

    // The value under `key`, or null.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Adds the entry, or replaces the value a key already has.
    void set(std::string key, Value value);
    // Removes the key; false when it was not there.
    bool erase(std::string_view key);

    std::size_t size() const noexcept;
    bool empty() const noexcept;
    std::vector<Entry>::const_iterator begin() const noexcept;
    std::vector<Entry>::const_iterator end() const noexcept;

    bool operator==(const Dictionary& other) const;

private:
    std::vector<Entry>::const_iterator lowerBound(std::string_view key) const;

    std::vector<Entry> entries_;
};

class Value {
public:
    enum class Type { dictionary, array, integer, real, boolean, string, data };

    Value(Dictionary dictionary) : storage_(std::move(dictionary)) {}
    Value(Array array) : storage_(std::move(array)) {}
    // Any integer type whose every value fits a signed 64-bit integer.
    template <std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < sizeof(Integer)))
    Value(T integer) : storage_(static_cast<Integer>(integer)) {}
    // Unsigned 64-bit integers may not fit; convert them explicitly.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::is_signed_v<T> && sizeof(T) >= sizeof(Integer))
    Value(T integer) = delete;
    template <std::floating_point T>
    Value(T real) : storage_(static_cast<double>(real)) {}
    Value(bool boolean) : storage_(boolean) {}
    Value(std::string string) : storage_(std::move(string)) {}
    Value(std::string_view string) : storage_(std::string(string)) {}
    Value(const char* string) : storage_(std::string(string)) {}
    Value(Data data) : storage_(std::move(data)) {}

    Type type() const noexcept { return static_cast<Type>(storage_.index()); }

    // Each accessor gives nothing (or null) when the value is of another type.
    const Dictionary* dictionary() const noexcept { return std::get_if<Dictionary>(&storage_); }
    Dictionary* dictionary() noexcept { return std::get_if<Dictionary>(&storage_); }
    const Array* array() const noexcept { return std::get_if<Array>(&storage_); }
    Array* array() noexcept { return std::get_if<Array>(&storage_); }
    // The integer as T, and nothing as well when T cannot hold it.
    template <std::integral T = Integer>
        requires(!std::same_as<T, bool>)
    std::optional<T> integer() const noexcept;
    std::optional<double> real() const noexcept;
    std::optional<bool> boolean() const noexcept;
    const std::string* string() const noexcept { return std::get_if<std::string>(&storage_); }
    const Data* data() const noexcept { return std::get_if<Data>(&storage_); }

    // Same type and equal contents; a NaN real equals nothing.
    bool operator==(const Value& other) const { return storage_ == other.storage_; }

private:
    std::variant<Dictionary, Array, Integer, double, bool, std::string, Data> storage_;
};

enum class Format { binary, xml };

// Deepest nesting of dictionaries and arrays that is read or written.
inline constexpr std::size_t maximumDepth = 512;

// The value in the given form. Throws PropertyListError (writeInvalid) for a string or key that is
// not valid UTF-8 or holds a NUL character, or nesting beyond maximumDepth.
Bytes encode(const Value& value, Format format);

// A value read from either form (told apart by its first bytes). Throws PropertyListError
// (readCorrupt) for anything else: malformed bytes, value types other than the seven above
// (dates, UIDs), text that is not valid UTF-8, a key given twice, nesting beyond maximumDepth.
Value decode(std::span<const std::uint8_t> bytes);

// --- Inline definitions that need Value complete. ---

inline Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

inline std::size_t Dictionary::size() const noexcept { return entries_.size(); }
inline bool Dictionary::empty() const noexcept { return entries_.empty(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const noexcept { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const noexcept { return entries_.end(); }
inline bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

template <std::integral T>
    requires(!std::same_as<T, bool>)
std::optional<T> Value::integer() const noexcept {
    const Integer* value = std::get_if<Integer>(&storage_);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (*value < 0 ? (!std::is_signed_v<T> || *value < static_cast<Integer>(std::numeric_limits<T>::min()))
                   : static_cast<std::uint64_t>(*value) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

inline std::optional<double> Value::real() const noexcept {
    const double* value = std::get_if<double>(&storage_);
    return value ? std::optional<double>(*value) : std::nullopt;
}

inline std::optional<bool> Value::boolean() const noexcept {
    const bool* value = std::get_if<bool>(&storage_);
    return value ? std::optional<bool>(*value) : std::nullopt;
}

} // namespace plist
} // namespace platform
