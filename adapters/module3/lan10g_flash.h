// What lan10g_flash.cpp offers the rest of the module and its tests: the
// flash's set-up at open, the mapping and identification every flash query
// runs first, the queries themselves, and the operations that take over
// when orvik's flash is reached only through the FLSW registers.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

// The serial lines, the FLSW registers and the mapping, in that order; run
// by the open when InitFlags asks for the flash.
void _HwlLan10gSetupFlash(HwlAdapter* adapter);
// The serial-flash pin description on FLA and its acquire and release operations.
void _HwlLan10gSetupSerialFlashInterface(HwlAdapter* adapter);
// The FLSW registers: none, orvik's where it has them.
void _HwlLan10gSetupFlswRegisters(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gAcquireSerialFlash(HwlAdapter* adapter);
HWL_STATUS _HwlLan10gReleaseSerialFlash(HwlAdapter* adapter);

// Locates nothing (the open did): maps the flash once, identifies the part,
// sets FLOP and fits the size to what the NVM configuration allows. A flash
// that is there, identified and mapped (or, on orvik, reached by FLSW)
// answers success at once.
HWL_STATUS _HwlLan10gMapFlash(HwlAdapter* adapter);
// Orvik's flash behind FLSW: the byte, region and image operations become
// the core's FLSW ones and the flash-module operations are installed.
void _HwlOrvikUseFlswFlash(HwlAdapter* adapter);

HWL_STATUS _HwlLan10gGetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping, std::uint64_t* physical);
HWL_STATUS _HwlLan10gGetFlashSize(HwlAdapter* adapter, std::uint32_t* size);
HWL_STATUS _HwlLan10gGetFlashId(HwlAdapter* adapter, std::uint16_t* id);
HWL_STATUS _HwlLan10gGetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info);
