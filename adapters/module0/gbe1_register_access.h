// Register and PHY accesses for the loopback scripts: a script goes on
// whatever one access answers (the link state read at the end of the link
// reset tells whether the loopback took), so these give values, not statuses.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

namespace gbe1_script {

inline std::uint32_t ReadMac(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(adapter, offset, &value);
  return value;
}
inline void WriteMac(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);
}
inline void ModifyMac(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t keep, std::uint32_t set) {
  WriteMac(adapter, offset, (ReadMac(adapter, offset) & keep) | set);
}
inline std::uint16_t ReadPhy(HwlAdapter* adapter, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16(adapter, reg, &value);
  return value;
}
inline void WritePhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  (void)HwlWritePhyRegister16(adapter, reg, value);
}
inline void ModifyPhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t keep, std::uint16_t set) {
  WritePhy(adapter, reg, static_cast<std::uint16_t>((ReadPhy(adapter, reg) & keep) | set));
}
inline void OrPhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t set) { ModifyPhy(adapter, reg, 0xFFFF, set); }
inline std::uint16_t ReadPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16Ex(adapter, page, reg, &value);
  return value;
}
inline void WritePaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t value) {
  (void)HwlWritePhyRegister16Ex(adapter, page, reg, value);
}
inline void ModifyPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t keep,
                        std::uint16_t set) {
  WritePaged(adapter, page, reg, static_cast<std::uint16_t>((ReadPaged(adapter, page, reg) & keep) | set));
}
inline void OrPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t set) {
  ModifyPaged(adapter, page, reg, 0xFFFF, set);
}

}  // namespace gbe1_script
