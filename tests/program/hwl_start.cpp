// A program built on the library alone, run as a user runs it: it starts the
// library on the machine it finds, says what start-up answered, and shuts the
// library down again.
#include <cstdio>

#include "hwl.h"

int main() {
  const HWL_STATUS status = HwlInitializeOs();
  const char* text = HwlGetStatusMessage(status);
  std::printf("HwlInitializeOs: 0x%08X %s\n", status, text != nullptr ? text : "(no message)");
  std::printf("MapToUser mode: %s\n", HwlIsMapToUserMode() ? "on" : "off");
  const HWL_STATUS closed = HwlShutdownOs();
  std::printf("HwlShutdownOs: 0x%08X\n", closed);
  return status == HWL_SUCCESS ? 0 : 1;
}
