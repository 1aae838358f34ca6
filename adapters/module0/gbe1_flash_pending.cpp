// Placeholder for the fennick flash operations, which come with their own
// flash code: until then fennick keeps the generic flash operations.
#include "gbe1_i.h"

HWL_STATUS _HwlFennickSetupFlashOperations(HwlAdapter*) { return HWL_SUCCESS; }
