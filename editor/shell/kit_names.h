// The display names of kits 0 to 2.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline const std::array<std::string, 3> kitNames{"Voltage", "Pressure", "Foundry"};

// The name of a kit, or empty for a kit that does not exist.
inline std::string kitName(std::int64_t kit) { return kit >= 0 && kit < 3 ? kitNames[static_cast<std::size_t>(kit)] : std::string(); }
