// Placeholders for the sorrel identification and the fennick flash
// operations, which come with their own flash code: until then a sorrel
// part that does not answer its identification stays unknown, and fennick
// keeps the generic flash operations.
#include "gbe1_i.h"

HWL_STATUS _HwlGbe1GetConfiguredSorrelFlashIdAndSize(HwlAdapter*, std::uint32_t*, std::uint16_t*) {
  return HwlStatus(kHwlFlashIdIsUnknown);
}

HWL_STATUS _HwlGbe1GetSorrelFlashIdAndSize(HwlAdapter*, std::uint32_t*, std::uint16_t*) {
  return HwlStatus(kHwlFlashIdIsUnknown);
}

HWL_STATUS _HwlGbe1GetSharedSorrelFlashId(HwlAdapter*) { return HwlStatus(kHwlFlashIdIsUnknown); }

HWL_STATUS _HwlFennickSetupFlashOperations(HwlAdapter*) { return HWL_SUCCESS; }
