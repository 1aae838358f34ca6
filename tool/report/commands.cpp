#include "report/commands.h"

#include "console/messages.h"

namespace {

// Commands this version cannot run yet say so, through the catalogue.
int NotAvailable() {
  ReportError(kErrNotAvailable, "");
  return kErrNotAvailable;
}

}  // namespace

int ShowDefaultReport() { return NotAvailable(); }
int ShowFeatureCommand() { return NotAvailable(); }
int CompareFeatureCommand() { return NotAvailable(); }
int ShowFwStatus(std::uint32_t) { return NotAvailable(); }
int ShowPressaVersion() { return NotAvailable(); }
int ShowInternalBuildVersion() { return NotAvailable(); }
int ShowTactorInfo() { return NotAvailable(); }
int ShowTactorFwStatus() { return NotAvailable(); }
int ShowTactorSensorInfo() { return NotAvailable(); }
