// Engine state rows: what the firmware-update client says of the firmware's
// state and policies, what the general client says of remote management,
// the OEM slots, the autotest and the C-link, and whether the configuration
// client needs a re-key. Each getter makes its own exchange when called,
// fills the kValueBufferSize-byte value text and returns a tool error code.
#pragma once

#include <cstdint>

// Firmware-update client.
int GetTlsState(char* value);
int GetBiosBootState(char* value);
int GetLastResetReason(char* value);
int GetLocalFwUpdate(char* value);
int GetOemId(char* value);
int GetSecurityVersion(char* value);
int GetIndependentRecovery(char* value);
int GetLocalizedLanguage(char* value);

// General client.
int GetFarlinkGlobalState(char* value);
int GetOemTag(char* value);
int GetSlotValue(char* value, std::uint8_t slot);  // slot 1, 2 or 3
int GetSlot1Value(char* value);                    // "Slot 1 Board Manufacturer"
int GetSlot2Value(char* value);                    // "Slot 2 System Assembler"
int GetSlot3Value(char* value);                    // "Slot 3 Reserved"
int GetM3Autotest(char* value);
int GetClinkStatus(char* value);

// Configuration client.
int GetRekeyNeeded(char* value);
// The Sigil group ID the configuration client reports, "0x%X"; "Unknown"
// when it cannot be had.
int GetSigilGroupId(char* value);
