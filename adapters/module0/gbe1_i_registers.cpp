// Placeholder bodies; the real ones follow.
#include "gbe1_i.h"


HWL_DEVICE_ADDRESS HwlGbe1GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  (void)adapter;
  (void)physical;
  return 0;
}

std::uint32_t HwlGbe1GetIoBaseAddress(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}



std::int32_t HwlGbe1GetPhyAddress(HwlAdapter* adapter) {
  (void)adapter;
  return 0;
}

HWL_STATUS HwlGbe1SetPhyAddress(HwlAdapter* adapter, std::uint32_t address) {
  (void)adapter;
  (void)address;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1GetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  (void)adapter;
  (void)id;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  (void)adapter;
  (void)reg;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  (void)adapter;
  (void)reg;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

bool HwlGbe1MaskPhyRegisterValue(HwlAdapter* adapter, std::uint16_t reg, std::uint16_t* value) {
  (void)adapter;
  (void)reg;
  (void)value;
  return false;
}

HWL_STATUS HwlGbe1ReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlGbe1WriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1ReadRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1WriteRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

void _HwlGbe1SetupQuarnExternalLoopback(HwlAdapter* adapter) {
  (void)adapter;
}

void _HwlGbe1SetupQuarn2ExternalLoopback(HwlAdapter* adapter) {
  (void)adapter;
}

std::uint32_t _HwlGbe1TranslateRegister(std::uint32_t offset) { return offset; }  // placeholder

HWL_STATUS HwlGbe1ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  // Placeholder: no translation or range yet.
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (offset > 0x1FFFC) return HwlStatus(kHwlInvalidMacRegister);
  *value = HwlReadMmio32(adapter->RegisterWindow + offset);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (offset > 0x1FFFC) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + offset, value);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReadMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlGbe1WriteMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)adapter;
  (void)offset;
  (void)value;
  return HwlStatus(kHwlNotImplemented);
}
