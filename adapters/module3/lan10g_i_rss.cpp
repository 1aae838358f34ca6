// The 10-gigabit module's receive-side scaling and DCB mode.
#include "lan10g_i_rss.h"

HWL_STATUS _HwlLan10gEnableRss(HwlAdapter*, std::uint8_t) { return HWL_NOT_IMPLEMENTED; }
