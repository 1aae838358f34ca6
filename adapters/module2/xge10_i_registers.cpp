// Register access in memory and port forms. Both refuse an access that would
// leave the 128 KB window (offset + 4 beyond it), and the port forms refuse
// a function without an I/O base.
#include "xge10_i_registers.h"

#include "hwl_status.h"

namespace {

bool InsideWindow(std::uint32_t offset) { return offset < XGE10_WINDOW_BYTES && XGE10_WINDOW_BYTES - offset >= 4; }

}  // namespace

HWL_STATUS _HwlXge10ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  if (value == nullptr) return 1;
  *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10ReadIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (!InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  if (value == nullptr) return 1;
  (void)HwlWritePort32(adapter->IoBase, offset);
  *value = HwlReadPort32(adapter->IoBase + 4);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlXge10WriteIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (!InsideWindow(offset)) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWritePort32(adapter->IoBase, offset);
  (void)HwlWritePort32(adapter->IoBase + 4, value);
  return HWL_SUCCESS;
}

std::uint32_t _HwlXge10Read32(HwlAdapter* adapter, std::uint32_t offset) {
  return HwlReadMmio32(adapter->RegisterWindow + offset);
}

void _HwlXge10Write32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);
}
