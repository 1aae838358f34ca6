// The module's own register, PHY, interconnect and NVM-word accesses where
// nothing acts on the status: a script or set-up goes on whatever one access
// answers (what is read back, or the final checked access, tells whether it
// took). A read gives the value the access left, 0 when it left none; a
// write or a modify gives nothing. Each makes the call a checked access
// would make (the generic entry point; the shared code's for the
// interconnect), so traces and register accesses stay those of that call.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan1g_api.h"

namespace gbe1_access {

// ---- MAC registers ----
inline std::uint32_t ReadMac(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(adapter, offset, &value);  // the value is the answer; a failed read leaves 0
  return value;
}
inline void WriteMac(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // a lost write shows in what is read back
}
inline void ModifyMac(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t keep, std::uint32_t set) {
  WriteMac(adapter, offset, (ReadMac(adapter, offset) & keep) | set);
}
inline void SetMacBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  ModifyMac(adapter, offset, 0xFFFFFFFF, bits);
}
inline void ClearMacBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  ModifyMac(adapter, offset, ~bits, 0);
}

// ---- PHY registers ----
inline std::uint16_t ReadPhy(HwlAdapter* adapter, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16(adapter, reg, &value);  // the value is the answer; a failed read leaves 0
  return value;
}
inline void WritePhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  (void)HwlWritePhyRegister16(adapter, reg, value);  // a lost write shows in what is read back
}
inline void ModifyPhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t keep, std::uint16_t set) {
  WritePhy(adapter, reg, static_cast<std::uint16_t>((ReadPhy(adapter, reg) & keep) | set));
}
inline void OrPhy(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t set) { ModifyPhy(adapter, reg, 0xFFFF, set); }

// ---- paged PHY registers ----
inline std::uint16_t ReadPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)HwlReadPhyRegister16Ex(adapter, page, reg, &value);  // the value is the answer; a failed read leaves 0
  return value;
}
inline void WritePaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t value) {
  (void)HwlWritePhyRegister16Ex(adapter, page, reg, value);  // a lost write shows in what is read back
}
inline void ModifyPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t keep,
                        std::uint16_t set) {
  WritePaged(adapter, page, reg, static_cast<std::uint16_t>((ReadPaged(adapter, page, reg) & keep) | set));
}
inline void OrPaged(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t set) {
  ModifyPaged(adapter, page, reg, 0xFFFF, set);
}

// ---- the MAC-to-PHY interconnect, through the shared code ----
inline std::uint16_t ReadInterconnect(lan1g_hw* hw, std::uint32_t reg) {
  std::uint16_t value = 0;
  (void)lan1g_read_pvln_reg_api(hw, reg, &value);  // the value is the answer; a failed read leaves 0
  return value;
}
inline void WriteInterconnect(lan1g_hw* hw, std::uint32_t reg, std::uint16_t value) {
  (void)lan1g_write_pvln_reg_api(hw, reg, value);  // a script step: what is read back judges it
}
inline void ModifyInterconnect(lan1g_hw* hw, std::uint32_t reg, std::uint16_t keep, std::uint16_t set) {
  WriteInterconnect(hw, reg, static_cast<std::uint16_t>((ReadInterconnect(hw, reg) & keep) | set));
}

// ---- NVM words ----
inline std::uint16_t ReadEepromWord(HwlAdapter* adapter, std::uint32_t index) {
  std::uint16_t value = 0;
  (void)HwlReadEeprom16(adapter, index, &value);  // the value is the answer; a word that cannot be read is 0
  return value;
}
inline void WriteEepromWord(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  (void)HwlWriteEeprom16(adapter, index, value);  // a lost word shows in what is read back
}

}  // namespace gbe1_access
