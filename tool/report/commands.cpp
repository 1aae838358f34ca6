#include "report/commands.h"

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "platform/spi_controller.h"
#include "report/capability_words.h"
#include "report/feature_report.h"
#include "report/version_getters.h"

namespace {

constexpr int kErrFeatureInfo = 81;
constexpr int kErrDependencyList = 107;
constexpr int kErrPressaVersion = 114;
constexpr int kErrInternalBuildVersion = 559;

}  // namespace

int PrepareFeatureData(int flash_access, int capability_words) {
  if (ShowFwStatus(gSettings.Verbose) != 0) return kErrFwStatusRead;
  int result = LoadFwFeatureInfo();
  if (result != 0) {
    ReportError(kErrFeatureInfo, "");
    return result;
  }
  if (capability_words != 0) {
    result = BuildCapabilityWords();
    if (result != 0) {
      ReportError(kErrDependencyList, "");
      return result;
    }
  }
  if (flash_access != 0) {
    result = InitFlashAccess();
    if (result != 0) {
      ReportError(result, "");
      return result;
    }
  }
  return 0;
}

bool SensorHubUsable() {
  std::uint32_t available = 0;
  return IsFeatureAvailable(SensorHubRow, &available) == 0 && available != 0;
}

int ShowDefaultReport() {
  int result = PrepareFeatureData(1, 1);
  if (result != 0) return result;
  // The last row decides the result, as it always has.
  result = ShowAllFeatures();
  if (SensorHubUsable()) {
    const int tactor = ShowTactorInfo();
    if (tactor != 0) result = tactor;
  }
  return result;
}

int ShowFeatureCommand() {
  int result = PrepareFeatureData(1, 1);
  if (result != 0) return result;
  result = ShowFeature();
  if (result == 0) return 0;
  if (SensorHubUsable()) result = ShowTactorFeature();
  if (result != 0) ReportError(kErrFeatureNotFound, gSettings.FeatureName);
  return result;
}

int CompareFeatureCommand() {
  int result = PrepareFeatureData(1, 1);
  if (result != 0) return result;
  result = CompareFeature();
  // The library is asked whether or not the sensor hub is usable.
  if (result != 0 && result != kErrFeatureValueDiffers) result = CompareTactorFeature();
  if (result != 0 && result != kErrFeatureValueDiffers) ReportError(result, gSettings.FeatureName);
  return result;
}

int ShowPressaVersion() {
  int result = PrepareFeatureData(0, 0);
  if (result != 0) return result;
  static char version[kValueBufferSize];
  version[0] = '\0';
  if (GetPressaVersion(version) != 0) {
    ReportError(kErrPressaVersion, "");
    return kErrPressaVersion;
  }
  PrintMessage(kLevelNormal, "Arvane (R) Pressa Version: %s\n", version);
  return 0;
}

int ShowInternalBuildVersion() {
  int result = PrepareFeatureData(0, 0);
  if (result != 0) return result;
  std::uint32_t build = 0;
  if (GetInternalBuildVersion(&build) != 0) {
    ReportError(kErrInternalBuildVersion, "");
    return kErrInternalBuildVersion;
  }
  PrintMessage(kLevelNormal, "Arvane(R) Internal Build Version: %d\n", static_cast<int>(build));
  return 0;
}
