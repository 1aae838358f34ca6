// Platform identification.
#pragma once

// 0 when the platform may be used, else a tool error code.
int CheckPlatform();
