// Engine state rows: what the firmware-update client says of the firmware's
// state and policies, what the general client says of remote management,
// the OEM slots, the autotest and the C-link, and whether the configuration
// client needs a re-key. Each getter makes its own exchange when called,
// fills the kValueBufferSize-byte value text and returns a tool error code.
#pragma once

#include <cstdint>

// Firmware-update client.
[[nodiscard]] int GetTlsState(char* value);
[[nodiscard]] int GetBiosBootState(char* value);
[[nodiscard]] int GetLastResetReason(char* value);
[[nodiscard]] int GetLocalFwUpdate(char* value);
[[nodiscard]] int GetOemId(char* value);
[[nodiscard]] int GetSecurityVersion(char* value);
[[nodiscard]] int GetIndependentRecovery(char* value);
[[nodiscard]] int GetLocalizedLanguage(char* value);

// General client.
[[nodiscard]] int GetFarlinkGlobalState(char* value);
[[nodiscard]] int GetOemTag(char* value);
[[nodiscard]] int GetSlotValue(char* value, std::uint8_t slot);  // slot 1, 2 or 3
[[nodiscard]] int GetSlot1Value(char* value);                    // "Slot 1 Board Manufacturer"
[[nodiscard]] int GetSlot2Value(char* value);                    // "Slot 2 System Assembler"
[[nodiscard]] int GetSlot3Value(char* value);                    // "Slot 3 Reserved"
[[nodiscard]] int GetM3Autotest(char* value);
[[nodiscard]] int GetClinkStatus(char* value);

// Configuration client.
[[nodiscard]] int GetRekeyNeeded(char* value);
// The Sigil group ID the configuration client reports, "0x%X"; "Unknown"
// when it cannot be had.
[[nodiscard]] int GetSigilGroupId(char* value);
