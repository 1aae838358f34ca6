// Register access in memory and port forms. Both refuse an access that would
// leave the 32-byte CSR (offset + width beyond it), and the port forms refuse
// a function without an I/O BAR rather than touch ports 0-31.
#include "fe100_i_registers.h"

#include "hwl_status.h"

namespace {

template <typename T>
[[nodiscard]] HWL_STATUS CheckMemory(HwlAdapter* adapter, std::uint32_t offset) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (offset >= FE100_CSR_BYTES || FE100_CSR_BYTES - offset < sizeof(T)) return HwlStatus(kHwlInvalidMacRegister);
  return HWL_SUCCESS;
}

template <typename T>
[[nodiscard]] HWL_STATUS CheckPort(HwlAdapter* adapter, std::uint32_t offset) {
  if (adapter == nullptr) return 1;
  if (offset >= FE100_CSR_BYTES || FE100_CSR_BYTES - offset < sizeof(T)) return HwlStatus(kHwlInvalidMacRegister);
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS _HwlFe100ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckMemory<std::uint32_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return status;
}

HWL_STATUS _HwlFe100ReadMacRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckMemory<std::uint16_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadMmio16(adapter->RegisterWindow + offset);
  return status;
}

HWL_STATUS _HwlFe100ReadMacRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckMemory<std::uint8_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadMmio8(adapter->RegisterWindow + offset);
  return status;
}

HWL_STATUS _HwlFe100WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  const HWL_STATUS status = CheckMemory<std::uint32_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);
  return status;
}

HWL_STATUS _HwlFe100WriteMacRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  const HWL_STATUS status = CheckMemory<std::uint16_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWriteMmio16(adapter->RegisterWindow + offset, value);
  return status;
}

HWL_STATUS _HwlFe100WriteMacRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  const HWL_STATUS status = CheckMemory<std::uint8_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWriteMmio8(adapter->RegisterWindow + offset, value);
  return status;
}

HWL_STATUS _HwlFe100ReadIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckPort<std::uint32_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadPort32(adapter->IoBase + offset);
  return status;
}

HWL_STATUS _HwlFe100ReadIoRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckPort<std::uint16_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadPort16(adapter->IoBase + offset);
  return status;
}

HWL_STATUS _HwlFe100ReadIoRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  if (value == nullptr) return 1;
  const HWL_STATUS status = CheckPort<std::uint8_t>(adapter, offset);
  if (status == HWL_SUCCESS) *value = HwlReadPort8(adapter->IoBase + offset);
  return status;
}

HWL_STATUS _HwlFe100WriteIoRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  const HWL_STATUS status = CheckPort<std::uint32_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWritePort32(adapter->IoBase + offset, value);
  return status;
}

HWL_STATUS _HwlFe100WriteIoRegister16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  const HWL_STATUS status = CheckPort<std::uint16_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWritePort16(adapter->IoBase + offset, value);
  return status;
}

HWL_STATUS _HwlFe100WriteIoRegister8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  const HWL_STATUS status = CheckPort<std::uint8_t>(adapter, offset);
  if (status == HWL_SUCCESS) (void)HwlWritePort8(adapter->IoBase + offset, value);
  return status;
}

std::uint8_t _HwlFe100Csr8(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint8_t value = 0;
  if (adapter->Operations.ReadMacRegister8 == nullptr ||
      adapter->Operations.ReadMacRegister8(adapter, offset, &value) != HWL_SUCCESS) {
    return 0;
  }
  return value;
}

std::uint16_t _HwlFe100Csr16(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint16_t value = 0;
  if (adapter->Operations.ReadMacRegister16 == nullptr ||
      adapter->Operations.ReadMacRegister16(adapter, offset, &value) != HWL_SUCCESS) {
    return 0;
  }
  return value;
}

std::uint32_t _HwlFe100Csr32(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (adapter->Operations.ReadMacRegister32 == nullptr ||
      adapter->Operations.ReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) {
    return 0;
  }
  return value;
}

void _HwlFe100SetCsr8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  if (adapter->Operations.WriteMacRegister8 != nullptr) {
    (void)adapter->Operations.WriteMacRegister8(adapter, offset, value);  // the offsets are the module's
  }
}

void _HwlFe100SetCsr16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  if (adapter->Operations.WriteMacRegister16 != nullptr) {
    (void)adapter->Operations.WriteMacRegister16(adapter, offset, value);  // the offsets are the module's
  }
}

void _HwlFe100SetCsr32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (adapter->Operations.WriteMacRegister32 != nullptr) {
    (void)adapter->Operations.WriteMacRegister32(adapter, offset, value);  // the offsets are the module's
  }
}
