#include "report/capability_words.h"

#include <cstring>

#include "console/output.h"
#include "engine/fwu_client.h"

namespace {

std::uint32_t FwFeatureInfoLoaded = 0;

}  // namespace

int LoadFwFeatureInfo() {
  if (FwFeatureInfoLoaded != 0) return 0;
  int result = GetFeatureEnablement();
  if (result == 0) result = GetFwCapabilities();
  if (result == 0) result = GetFwVersionInfo();
  if (result != 0) return result;  // the next call starts again

  // The platform type is optional: without it the word stays zero.
  std::uint8_t block[12] = {};
  result = GetPlatformType(block);
  if (result == 0) std::memcpy(&PlatformType, block + 8, sizeof(PlatformType));
  FwFeatureInfoLoaded = 1;
  PrintMessage(kLevelVerbose, "FW Capabilities value is 0x%X\n", FwCapabilities);
  PrintMessage(kLevelVerbose, "Feature enablement is 0x%X\n", FeatureEnablement);
  PrintMessage(kLevelVerbose, "Platform type is 0x%X\n", PlatformType);
  return result;
}

void ResetCapabilityWords() { FwFeatureInfoLoaded = 0; }
