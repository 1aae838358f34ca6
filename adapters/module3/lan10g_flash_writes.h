// What lan10g_flash_writes.cpp offers the rest of the module and its tests:
// flash writes switched on and off, and orvik's whole-flash erase.
#pragma once

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gEnableFlashWrites(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gDisableFlashWrites(HwlAdapter* adapter);
HWL_STATUS _HwlOrvikEraseFlashImage(HwlAdapter* adapter);
