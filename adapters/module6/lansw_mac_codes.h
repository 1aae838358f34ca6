// The switch host-interface module's MAC type words: module 6 over the shared
// code's MAC type.
#pragma once

#include <cstdint>

constexpr std::uint32_t LANSW_MODULE_NUMBER = 6;
constexpr std::uint32_t LANSW_MAC_PF = LANSW_MODULE_NUMBER << 16 | 1;
constexpr std::uint32_t LANSW_MAC_VF = LANSW_MODULE_NUMBER << 16 | 2;
