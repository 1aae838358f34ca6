// Register access. Direct accesses stay inside the 4096-byte window (offset
// + 4 within it); indirect ones go through the function's own address/data
// pair, but the MDIO register, which the board has once, through window 0.
#include "lan10o_i_registers.h"

#include "hwl_status.h"

namespace {

[[nodiscard]] HWL_STATUS CheckDirect(HwlAdapter* adapter, std::uint32_t offset) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || adapter->RegisterWindow == 0) {
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  if (offset >= LAN10O_WINDOW_BYTES || LAN10O_WINDOW_BYTES - offset < sizeof(std::uint32_t)) {
    return HwlStatus(kHwlInvalidMacRegister);
  }
  return HWL_SUCCESS;
}

std::uint32_t Window(HwlAdapter* adapter, std::uint32_t reg) {
  if (reg == LAN10O_IR_MDIO || adapter->ModuleContext == nullptr) return 0;
  return Lan10oCtx(adapter)->function;
}

}  // namespace

HWL_STATUS _HwlLan10oReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckDirect(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return status;
}

HWL_STATUS _HwlLan10oWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  const HWL_STATUS status = CheckDirect(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);
  return status;
}

HWL_STATUS _HwlLan10oReadIndirectRegister(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t* value) {
  const std::uint32_t window = Window(adapter, reg);
  // Inside the window by construction: the generic calls answer 0 for a valid handle.
  (void)HwlWriteMacRegister32(adapter, LAN10O_INDIRECT_ADDRESS + 8 * window, reg);
  std::uint32_t read = 0;
  (void)HwlReadMacRegister32(adapter, LAN10O_INDIRECT_DATA + 8 * window, &read);
  if (value != nullptr) *value = read;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oWriteIndirectRegister(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value) {
  const std::uint32_t window = Window(adapter, reg);
  (void)HwlWriteMacRegister32(adapter, LAN10O_INDIRECT_ADDRESS + 8 * window, reg);
  (void)HwlWriteMacRegister32(adapter, LAN10O_INDIRECT_DATA + 8 * window, value);
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10oRead32(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(adapter, offset, &value);  // a refused read leaves 0
  return value;
}

void _HwlLan10oWrite32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the module's offsets are inside the window
}

std::uint32_t _HwlLan10oReadIndirect(HwlAdapter* adapter, std::uint32_t reg) {
  std::uint32_t value = 0;
  (void)_HwlLan10oReadIndirectRegister(adapter, reg, &value);  // always 0
  return value;
}

void _HwlLan10oWriteIndirect(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t value) {
  (void)_HwlLan10oWriteIndirectRegister(adapter, reg, value);  // always 0
}

void _HwlLan10oSetIndirectBits(HwlAdapter* adapter, std::uint32_t reg, std::uint32_t bits) {
  _HwlLan10oWriteIndirect(adapter, reg, _HwlLan10oReadIndirect(adapter, reg) | bits);
}

void _HwlLan10oRingReceiveDoorbell(HwlAdapter* adapter, std::uint32_t qp_id, std::uint32_t count) {
  _HwlLan10oWrite32(adapter, LAN10O_WQE_DOORBELL, count << 24 | (qp_id & 0x3FFFF));
}

void _HwlLan10oRingSendDoorbell(HwlAdapter* adapter, std::uint32_t qp_id, std::uint32_t count) {
  _HwlLan10oWrite32(adapter, LAN10O_WQE_DOORBELL, count << 24 | LAN10O_DOORBELL_SEND | (qp_id & 0x3FFFF));
}

void _HwlLan10oRingCqDoorbell(HwlAdapter* adapter, std::uint32_t cq_id, std::uint32_t count) {
  _HwlLan10oWrite32(adapter, LAN10O_CQ_DOORBELL, LAN10O_DOORBELL_CQ | count << 16 | (cq_id & 0x7FFF));
}
