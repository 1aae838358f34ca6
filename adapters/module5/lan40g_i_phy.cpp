// PHY registers through the MAC's MDIO interface.
#include "lan40g_i_phy.h"

#include "hwl_status.h"

HWL_STATUS _HwlLan40gReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  return _HwlLan40gReadPhyRegister16Ex(adapter, 1, reg, value);
}
HWL_STATUS _HwlLan40gWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  return _HwlLan40gWritePhyRegister16Ex(adapter, 1, reg, value);
}
HWL_STATUS _HwlLan40gReadPhyRegister16Ex(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t*) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gWritePhyRegister16Ex(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t) { return HwlStatus(kHwlNotImplemented); }
HWL_STATUS _HwlLan40gReadPhyRegisterClause22(HwlAdapter*, std::uint32_t, std::uint16_t*) { return 1; }
HWL_STATUS _HwlLan40gWritePhyRegisterClause22(HwlAdapter*, std::uint32_t, std::uint16_t) { return 1; }
HWL_STATUS _HwlLan40gReadPhyRegisterClause45(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t*) { return 1; }
HWL_STATUS _HwlLan40gWritePhyRegisterClause45(HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t) { return 1; }
HWL_STATUS _HwlLan40gGetPhyId(HwlAdapter*, std::uint32_t* id) {
  if (id != nullptr) *id = 0;
  return HWL_SUCCESS;
}
