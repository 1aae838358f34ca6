// The engine's feature words and the capability words built from them.
#pragma once

#include <cstdint>

// Loads FeatureEnablement, FwCapabilities, FwVersionInfo and PlatformType
// once per process; a tool error code.
int LoadFwFeatureInfo();

// Process start.
void ResetCapabilityWords();
