// The value getters of the feature rows. Each fills the value text of
// kValueBufferSize bytes and returns a tool error code; a nonzero result
// has already been reported and makes the row show "Unknown".
#pragma once

#include "report/version_getters.h"

using FeatureGetter = int (*)(char* value);

// Writes a fixed text as a getter's value; a formatting failure is reported
// and returned.
[[nodiscard]] int WriteFeatureValue(char* value, const char* text);
// A capability row of one bit: "NOT PRESENT" when the bit is clear in the
// capability word, else enabled or disabled by the same bit of the
// enablement word.
[[nodiscard]] int WriteBitPresence(char* value, std::uint32_t bit);

// Capability presence rows: "NOT PRESENT", "PRESENT/ENABLED" or
// "PRESENT/DISABLED", from the engine's capability and enablement words.
[[nodiscard]] int GetFarlinkPresence(char* value);
[[nodiscard]] int GetBrimwellPresence(char* value);
[[nodiscard]] int GetPellionPresence(char* value);
[[nodiscard]] int GetVantrelPresence(char* value);
[[nodiscard]] int GetProtectedMediaPathPresence(char* value);
[[nodiscard]] int GetHoxleyPresence(char* value);
[[nodiscard]] int GetServiceDiscoveryPresence(char* value);
[[nodiscard]] int GetNfcPresence(char* value);
[[nodiscard]] int GetLockboxPresence(char* value);
// Enablement rows: "Enabled" or "Disabled".
[[nodiscard]] int GetFarlinkState(char* value);
[[nodiscard]] int GetBrimwellState(char* value);
[[nodiscard]] int GetVantrelState(char* value);

// Platform and flash state rows.
[[nodiscard]] int GetBiosVersion(char* value);
[[nodiscard]] int GetWardenSetupVersion(char* value);
[[nodiscard]] int GetRekeyCapable(char* value);
[[nodiscard]] int GetBiosConfigLock(char* value);
[[nodiscard]] int GetGbeConfigLock(char* value);
[[nodiscard]] int GetHostReadAccess(char* value);
[[nodiscard]] int GetHostWriteAccess(char* value);
[[nodiscard]] int GetHostReadAccessEc(char* value);
[[nodiscard]] int GetHostWriteAccessEc(char* value);
[[nodiscard]] int GetGbeVersion(char* value);
[[nodiscard]] int GetSpiFlashId1(char* value);
[[nodiscard]] int GetSpiFlashId2(char* value);

// Process start: the protected-range listing may run again.
void ResetPlatformGetters();
