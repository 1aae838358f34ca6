// The connection to the library's kernel driver and its service.
#include "hwl.h"
#include "winnt_wdm/library/hwl_os.h"

os::Handle& HwlDriverHandle() {
  static os::Handle handle = os::INVALID_HANDLE_VALUE;
  return handle;
}
