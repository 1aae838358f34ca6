// Start-up and shut-down of the library for one process.
#include "hwl.h"
#include "winnt_wdm/library/hwl_os.h"

std::uint32_t gHwlProcessId = 0;
std::uint8_t gHwlMapToUserSetting = 0;
bool gHwlMapToUserMode = false;
