// What lan10g_i_registers.cpp offers the rest of the module and its tests: register access
// through the memory window and the configuration-window test.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

HWL_STATUS _HwlLan10gReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
HWL_STATUS _HwlLan10gWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// Whether the registers answer through the configuration-space window.
bool _HwlLan10gIsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter);

