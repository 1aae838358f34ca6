// The value getters of the feature rows. Each fills the value text of
// kValueBufferSize bytes and returns a tool error code; a nonzero result
// has already been reported and makes the row show "Unknown".
#pragma once

#include "report/version_getters.h"

using FeatureGetter = int (*)(char* value);

// Writes a fixed text as a getter's value; a formatting failure is reported
// and returned.
int WriteFeatureValue(char* value, const char* text);
// A capability row of one bit: "NOT PRESENT" when the bit is clear in the
// capability word, else enabled or disabled by the same bit of the
// enablement word.
int WriteBitPresence(char* value, std::uint32_t bit);

// Capability presence rows: "NOT PRESENT", "PRESENT/ENABLED" or
// "PRESENT/DISABLED", from the engine's capability and enablement words.
int GetFarlinkPresence(char* value);
int GetBrimwellPresence(char* value);
int GetPellionPresence(char* value);
int GetVantrelPresence(char* value);
int GetProtectedMediaPathPresence(char* value);
int GetHoxleyPresence(char* value);
int GetServiceDiscoveryPresence(char* value);
int GetNfcPresence(char* value);
int GetLockboxPresence(char* value);
// Enablement rows: "Enabled" or "Disabled".
int GetFarlinkState(char* value);
int GetBrimwellState(char* value);
int GetVantrelState(char* value);

// Platform and flash state rows.
int GetBiosVersion(char* value);
int GetWardenSetupVersion(char* value);
int GetRekeyCapable(char* value);
int GetBiosConfigLock(char* value);
int GetGbeConfigLock(char* value);
int GetHostReadAccess(char* value);
int GetHostWriteAccess(char* value);
int GetHostReadAccessEc(char* value);
int GetHostWriteAccessEc(char* value);
int GetGbeVersion(char* value);
int GetSpiFlashId1(char* value);
int GetSpiFlashId2(char* value);

// Process start: the protected-range listing may run again.
void ResetPlatformGetters();
