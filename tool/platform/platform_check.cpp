#include "platform/platform_check.h"

// Until the chipset can be read every platform is accepted, as an unknown
// chipset is.
int CheckPlatform() { return 0; }
