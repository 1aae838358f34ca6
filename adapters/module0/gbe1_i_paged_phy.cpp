// Paged PHY access by PHY type and id, the wake-up window of page 800, the
// mPHY behind the MAC and its GbE-mode set-up sequences.
#include "gbe1_i_paged_phy.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_phy_generic.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kPhyReadTrace = 0x80;
constexpr HWL_DEBUG_MASK kPhyFailTrace = 0x1C0;
constexpr HWL_DEBUG_MASK kMphyReadTrace = 0xC0;
constexpr HWL_DEBUG_MASK kMphyWriteTrace = 0x140;

// PHY ids that select pages through registers 22 and 29.
constexpr std::uint32_t kPageRegisterIds[] = {0x01410CC0, 0x01410C90, 0x01410DC0, 0x01410DF0, 0x01410EA0};
// The PHY that takes the page in the upper half of the register number.
constexpr std::uint32_t kCombinedAddressingId = 0x01410C00;

constexpr std::uint16_t kWindowPageSelect = 31;
constexpr std::uint16_t kWindowAddress = 17;
constexpr std::uint16_t kWindowData = 18;
constexpr std::uint16_t kEnablePage = 0x6020;  // page 769
constexpr std::uint16_t kWindowEnable = 0x4;
constexpr std::uint16_t kHostWakeBits = 0x30;  // cleared while the window is open

bool HasPageRegisters(const lan1g_hw* hw) {
  if (hw->phy.type != lan1g_phy_m88) return false;
  for (const std::uint32_t id : kPageRegisterIds) {
    if (hw->phy.id == id) return true;
  }
  return false;
}

// A (page, register) access through the page registers: 22 for registers
// 0-28, 29 for 29-31; the old page is put back after the access.
HWL_STATUS PageRegisterAccess(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t* value,
                              bool read) {
  if (reg >= 32) return 1;
  const bool high = reg >= 29;
  const std::uint32_t page_register = high ? 29 : 22;
  const auto page_value = static_cast<std::uint16_t>(high ? page & 0x3F : page & 0xFF);
  std::uint16_t old_page = 0;
  HWL_STATUS status = HwlReadPhyRegister16(adapter, page_register, &old_page);
  if (status != HWL_SUCCESS) return status;
  status = HwlWritePhyRegister16(adapter, page_register, page_value);
  if (status != HWL_SUCCESS) return status;
  status = read ? HwlReadPhyRegister16(adapter, reg, value) : HwlWritePhyRegister16(adapter, reg, *value);
  WritePhy(adapter, page_register, old_page);  // the access's own status is the answer
  return status;
}

HWL_STATUS PagedAccess(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg, std::uint16_t* value, bool read) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.type == lan1g_phy_grunde && (page == 800 || page == 801)) {
    const auto status = static_cast<HWL_STATUS>(_HwlGbe1AccessPhyWakeupPage(adapter, reg, value, read, page == 801));
    if (read) {
      if (status == HWL_SUCCESS) {
        HwlDebugPrint(kPhyReadTrace, "Read PHY Register Page %d, offset 0x%08x = 0x%04x\n", page, reg, *value);
      } else {
        HwlDebugPrint(kPhyReadTrace, "FAILED to read PHY Register Page %d, offset 0x%08x\n", page, reg);
      }
    } else if (status == HWL_SUCCESS) {
      HwlDebugPrint(kPhyReadTrace, "Write PHY Register Page %d, offset 0x%08x = 0x%04x\n", page, reg, *value);
    } else {
      HwlDebugPrint(kPhyReadTrace, "FAILED to write PHY Register Page %d, offset 0x%08x\n", page, reg);
    }
    return status;
  }
  if (HasPageRegisters(hw)) return PageRegisterAccess(adapter, page, reg, value, read);
  if (hw->phy.type == lan1g_phy_wimbrel && hw->phy.id == kCombinedAddressingId) {
    const std::uint32_t combined = page << 16 | (reg & 0xFFFF);
    return read ? HwlReadPhyRegister16(adapter, combined, value) : HwlWritePhyRegister16(adapter, combined, *value);
  }
  return read ? _HwlGenericReadPhyRegister16Ex(adapter, page, reg, value)
              : _HwlGenericWritePhyRegister16Ex(adapter, page, reg, *value);
}

// One step of a GbE-mode sequence: a MAC register write or an mPHY write.
struct ModeStep {
  bool mphy;
  std::uint32_t address;
  std::uint32_t value;
};

HWL_STATUS RunSteps(HwlAdapter* adapter, const ModeStep* steps, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const ModeStep& step = steps[i];
    const HWL_STATUS status = step.mphy ? HwlWriteMphyRegister(adapter, step.address, step.value)
                                        : HwlWriteMacRegister32(adapter, step.address, step.value);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

constexpr ModeStep kModeA[] = {
    {.mphy = false, .address = 0x0E0C, .value = 0x00820000},
    {.mphy = true, .address = 0x40000000, .value = 0x000100C0},
    {.mphy = true, .address = 0x4000000A, .value = 0x00000800},
    {.mphy = true, .address = 0x40000004, .value = 0x00600060},
};
constexpr ModeStep kModeB[] = {
    {.mphy = false, .address = 0x0E0C, .value = 0x00830000},
    {.mphy = true, .address = 0x40000015, .value = 0x13061A20},
    {.mphy = true, .address = 0x40000024, .value = 0x1E00001C},
    {.mphy = false, .address = 0x0024, .value = 0x50000000},
};
constexpr ModeStep kModeCTail[] = {
    {.mphy = true, .address = 0x00000004, .value = 0x00600770},
    {.mphy = false, .address = 0x0024, .value = 0x50000000},
};

}  // namespace

HWL_STATUS HwlGbe1ReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                      std::uint16_t* value) {
  if (value == nullptr) return 1;
  return PagedAccess(adapter, page, reg, value, true);
}

HWL_STATUS HwlGbe1WritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                       std::uint16_t value) {
  return PagedAccess(adapter, page, reg, &value, false);
}

std::int32_t _HwlGbe1AccessPhyWakeupPage(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value, bool read,
                                         bool second_page) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  std::int32_t status = lan1g_acquire_phy(hw);
  if (status != 0) {
    HwlDebugPrint(kPhyFailTrace, "Couldnt acquire PHY\n");
    return status;
  }
  hw->phy.addr = 1;
  const auto fail = [hw](const char* text) {
    HwlDebugPrint(kPhyFailTrace, "%s", text);
    lan1g_release_phy(hw);
  };
  (void)lan1g_write_phy_reg_mdic(hw, kWindowPageSelect, kEnablePage);  // a failed select fails the read after it
  std::uint16_t enable = 0;
  status = lan1g_read_phy_reg_mdic(hw, kWindowAddress, &enable);
  if (status != 0) {
    fail("Couldnt read PHY page 769\n");
    return status;
  }
  status = lan1g_write_phy_reg_mdic(hw, kWindowAddress, static_cast<std::uint16_t>(enable & ~kHostWakeBits));
  if (status != 0) {
    fail("Couldnt clear PHY page 769 bit 4\n");
    return status;
  }
  status = lan1g_write_phy_reg_mdic(hw, kWindowAddress, static_cast<std::uint16_t>(enable | kWindowEnable));
  if (status != 0) {
    fail("Couldnt write PHY page 769 bit 2\n");
    return status;
  }
  const auto window_page = static_cast<std::uint16_t>((second_page ? 801 : 800) << 5);
  (void)lan1g_write_phy_reg_mdic(hw, kWindowPageSelect, window_page);  // a failed select fails the access after it
  status = lan1g_write_phy_reg_mdic(hw, kWindowAddress, static_cast<std::uint16_t>(reg));
  if (status != 0) {
    fail("Couldnt write address opcode to page 800\n");
    return status;
  }
  status = read ? lan1g_read_phy_reg_mdic(hw, kWindowData, value) : lan1g_write_phy_reg_mdic(hw, kWindowData, *value);
  if (status != 0) {
    fail("Couldnt read data value from page 800\n");
    return status;
  }
  (void)lan1g_write_phy_reg_mdic(hw, kWindowPageSelect, kEnablePage);  // a failed select fails the write after it
  status = lan1g_write_phy_reg_mdic(hw, kWindowAddress, enable);
  if (status != 0) {
    fail("Couldnt clear PHY page 769 bit 2\n");
    return status;
  }
  lan1g_release_phy(hw);
  return status;
}

HWL_STATUS HwlGbe1ReadMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value) {
  if (value == nullptr) return 1;
  if (lan1g_read_phy_reg_mphy(Gbe1Hw(adapter), address, value) != 0) {
    HwlDebugPrint(kMphyReadTrace, "Could not read mPHY data\n");
    return HwlStatus(kHwlMphyReadingFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t value) {
  if (lan1g_write_phy_reg_mphy(Gbe1Hw(adapter), address, value) != 0) {
    HwlDebugPrint(kMphyWriteTrace, "Could not write mPHY data\n");
    return HwlStatus(kHwlMphyWritingFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetMphyGbeMode(HwlAdapter* adapter) { return RunSteps(adapter, kModeA, std::size(kModeA)); }

HWL_STATUS HwlGbe1SetMphyGbeModeB(HwlAdapter* adapter) { return RunSteps(adapter, kModeB, std::size(kModeB)); }

HWL_STATUS HwlGbe1SetMphyGbeModeC(HwlAdapter* adapter) {
  const HWL_STATUS status = HwlSetMphyGbeModeB(adapter);
  if (status != HWL_SUCCESS) return status;
  return RunSteps(adapter, kModeCTail, std::size(kModeCTail));
}
