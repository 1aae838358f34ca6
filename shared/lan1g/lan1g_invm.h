// The integrated NVM of the controllers without an external flash: 64
// one-time-programmable dwords of records naming the words the hardware
// loads. The word lookup, the NVM read operation that serves word reads
// from it with per-word defaults, and the version its records carry.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"
#include "lan1g_nvm_generic.h"

constexpr std::uint32_t LAN1G_INVM_DATA_REG = 0x12120;  // dword i at + 4 * i
constexpr std::uint32_t LAN1G_INVM_SIZE = 64;           // dwords

// The value of a word-autoload record for `address`: 0, or -20 when no
// record names it before the list ends (`data` then untouched).
[[nodiscard]] std::int32_t lan1g_read_invm_word_fennick(lan1g_hw* hw, std::uint8_t address, std::uint16_t* data);

// The NVM read operation of NVM type 5: exactly `words` words, word k as
// the rule of word offset + k gives it (the station address words looked
// up, a few words defaulted, the ID words from PCI, the rest 0xFFFF).
// 0, or -20 when a station address word is missing.
[[nodiscard]] std::int32_t lan1g_read_invm_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words,
                                                   std::uint16_t* data);

// Fills the record's iNVM major and minor when a version is found and its
// image type when one is found; 0 when either is, else -20.
[[nodiscard]] std::int32_t lan1g_read_invm_version(lan1g_hw* hw, lan1g_fw_version* invm_ver);
