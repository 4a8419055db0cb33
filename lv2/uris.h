// The identities the bundle declares: the plugin, its editor and the key of its saved state.
#pragma once

namespace orvek::lv2 {

inline constexpr const char* pluginUri = "urn:pelmar:orvek";
inline constexpr const char* editorUri = "urn:pelmar:orvek#editor";
// The audio unit's full state, a binary property list, stored as an atom:Chunk.
inline constexpr const char* fullStateKeyUri = "urn:pelmar:orvek#fullState";

} // namespace orvek::lv2
