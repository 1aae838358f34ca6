// The 40-gigabit module's MAC type words: module number 5 in the upper half.
// Nothing outside this header compares a word with a number.
#pragma once

#include <cstdint>

constexpr std::uint32_t LAN40G_CODE_NONE = 0;      // refused: the module does not take the device
constexpr std::uint32_t LAN40G_CODE_PF = 0x50001;  // a physical function; the open always stores it
constexpr std::uint32_t LAN40G_CODE_VF = 0x50064;  // a virtual function

constexpr bool Lan40gIsPhysicalWord(std::uint32_t code) { return code == LAN40G_CODE_PF; }
