#include "report/commands.h"

#include "cli/command_line.h"
#include "console/messages.h"

namespace {

// Commands this version cannot run yet say so, through the catalogue.
int NotAvailable(const char* command) {
  ReportError(kErrNotAvailable, command);
  return kErrNotAvailable;
}

}  // namespace

int ShowDefaultReport() { return NotAvailable(gSettings.NoTactor != 0 ? "(-NOTACTOR)" : "(report)"); }
int ShowFeatureCommand() { return NotAvailable("(-FEAT)"); }
int CompareFeatureCommand() { return NotAvailable("(-FEAT -VALUE)"); }
int ShowPressaVersion() { return NotAvailable("(-PRESSAVER)"); }
int ShowInternalBuildVersion() { return NotAvailable("(-INTVER)"); }
