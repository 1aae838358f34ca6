// What lan10g_i_rss.cpp offers the rest of the 10-gigabit module: receive-side
// scaling (the redirection table and hash key) and the DCB traffic-class mode.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// The hash key EnableRss loads, four bytes a register, the first byte lowest:
// any fixed value spreads flows; this one has no zero byte.
inline constexpr std::uint8_t kLan10gRssKey[40] = {
    0x3C, 0x91, 0x5E, 0xA7, 0x12, 0xD8, 0x6B, 0x4F, 0xE3, 0x27, 0x9A, 0x55, 0xC1, 0x08,
    0x7D, 0xB6, 0x44, 0xF2, 0x1E, 0x83, 0x6A, 0xDD, 0x35, 0x9C, 0x57, 0xE9, 0x21, 0xB4,
    0x0F, 0x7A, 0xC6, 0x38, 0x93, 0x4D, 0xAB, 0x16, 0xF8, 0x62, 0x2E, 0xD5,
};

// Fills the redirection table and the key and turns the hash on; `enable` 0
// turns it off.
[[nodiscard]] HWL_STATUS _HwlLan10gEnableRss(HwlAdapter* adapter, std::uint8_t enable);
// The 4-bit redirection entry `index` (orvik's table holds 512, the others
// 128; a larger index wraps).
std::uint32_t _HwlLan10gGetRssRedirectionEntry(HwlAdapter* adapter, std::uint32_t index);
// DCB on (eight traffic classes, each class's queues selected in turn) or
// off. `count_word` is the address of the traffic-class count, written 8;
// the answer is the last queue selection's.
[[nodiscard]] HWL_STATUS _HwlLan10gSetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranSetDcbMode(HwlAdapter* adapter, std::uint8_t enable,
                                                    std::uint32_t count_word);
