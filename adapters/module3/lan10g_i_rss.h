// What lan10g_i_rss.cpp offers the rest of the 10-gigabit module: receive-side
// scaling (the redirection table and hash key) and the DCB traffic-class mode.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Fills the redirection table and the key and turns the hash on; `enable` 0
// turns it off.
[[nodiscard]] HWL_STATUS _HwlLan10gEnableRss(HwlAdapter* adapter, std::uint8_t enable);
