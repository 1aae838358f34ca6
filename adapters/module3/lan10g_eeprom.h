// What lan10g_eeprom.cpp offers the rest of the module and its tests: the
// NVM's size and the detection of an EEPROM whose settings are unknown, and
// the few things every EEPROM file of the module shares.
#pragma once

#include <cstdint>

#include "lan10g_context.h"

constexpr HWL_DEBUG_MASK LAN10G_TRACE_EEPROM = 0x40000;

// A pointer word that names a section: neither 0 nor erased.
constexpr bool Lan10gIsValidPointer(std::uint16_t pointer) { return pointer != 0 && pointer != 0xFFFF; }

// No part answered the last manual detection: an EEPROM write cannot land
// and answers "EEPROM write failure" without touching the lines.
inline bool Lan10gIsEepromUnreachable(HwlAdapter* adapter) { return Lan10gContext(adapter)->EepromUnreachable; }

HWL_STATUS _HwlLan10gGetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
HWL_STATUS _HwlLan10gManuallyDetectEeprom(HwlAdapter* adapter);

// The shared code's EEPROM parameters copied into the adapter's record.
void _HwlLan10gFillEepromInfo(HwlAdapter* adapter);
// The checksum validates with the stored settings, or with the other address
// width (which then stays).
bool _HwlLan10gAreStoredSettingsWorkable(HwlAdapter* adapter);
bool _HwlLan10gDetermineEepromType(HwlAdapter* adapter);
void _HwlLan10gSetEepromMode(HwlAdapter* adapter, std::uint16_t address_bits);
// Writes a test word into the last word and reads it back; the word is given
// back what it held either way.
bool _HwlLan10gDoesEepromAccessWork(HwlAdapter* adapter);
