// The gigabit module's register windows (memory, I/O ports, the chipset
// family's indirect window) and the device resources they sit in, its PHY
// and SFP access, and the two external loopback PHY scripts.
#include "gbe1_i_registers.h"
#include "gbe1_context.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_generic.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kWindowBytes = 0x20000;
constexpr std::uint32_t kLastDword = kWindowBytes - 4;  // a 32-bit access must end inside the window
constexpr std::uint32_t kOldMacEnd = 0x5800;            // codes below 6 have nothing from here to 0xFFFF
constexpr std::uint32_t kOldMacUpper = 0x10000;

constexpr std::uint32_t kExtendedControl = 0x00018;
constexpr std::uint32_t kOldMacPhyBits = 0xF10;  // codes below 6 set these before every PHY access

// The oldest MAC's tables: every element moves with its table's base.
struct KelbinTable {
  std::uint32_t base;  // later map
  std::uint32_t bytes;
};
constexpr KelbinTable kKelbinTables[] = {
    {.base = 0x5200, .bytes = 128 * 4},  // multicast table
    {.base = 0x5400, .bytes = 16 * 8},   // receive addresses, low and high words
    {.base = 0x5600, .bytes = 128 * 4},  // VLAN filter table
};

// The chipset family's indirect window.
constexpr std::uint32_t kIndirectCommand = 0x5B60;
constexpr std::uint32_t kIndirectAddress = 0x5B64;
constexpr std::uint32_t kIndirectReadData = 0x5B68;
constexpr std::uint32_t kIndirectWriteData = 0x5B6C;
constexpr std::uint32_t kIndirectRead = 1;
constexpr std::uint32_t kIndirectWrite = 3;
constexpr std::uint32_t kIndirectDone = 0x4;
constexpr std::uint32_t kIndirectPollUs = 2;

bool InRange(std::uint32_t code, std::uint32_t offset) {
  if (offset > kLastDword) return false;
  if (Gbe1IsOldMac(code)) return offset < kOldMacEnd || offset >= kOldMacUpper;
  return true;
}

// No window offset is this large: an access the window refuses.
constexpr std::uint32_t kRefused = 0xFFFFFFFF;
static_assert(kLastDword < kRefused);

// The offset a memory-window access uses, or kRefused. Handed back rather
// than stored through a pointer: every register access passes here, and a
// local whose address is taken costs each access a sanitizer stack frame.
inline std::uint32_t WindowOffset(const HwlAdapter* adapter, std::uint32_t offset) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t translated = code == GBE1_CODE_KELBIN ? _HwlGbe1TranslateRegister(offset) : offset;
  return InRange(code, translated) ? translated : kRefused;
}

// The old MACs route the MDIO lines through extended control first.
void PreparePhyAccess(HwlAdapter* adapter) {
  if (!Gbe1IsOldMac(Gbe1MacCode(adapter))) return;
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, kExtendedControl, &value) != HWL_SUCCESS) return;
  WriteMac(adapter, kExtendedControl, value | kOldMacPhyBits);
}

}  // namespace

std::uint64_t _HwlGbe1MemoryResource(const HWL_DEVICE* device, std::uint32_t which) {
  std::uint32_t found = 0;
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type != HWL_RESOURCE_MEMORY) continue;
    if (found++ == which) return resource.address;
  }
  return 0;
}

std::uint32_t _HwlGbe1TranslateRegister(std::uint32_t offset) {
  for (const KelbinTable& table : kKelbinTables) {
    if (offset >= table.base && offset - table.base < table.bytes) {
      return lan1g_translate_register_kelbin(table.base) + (offset - table.base);
    }
  }
  return lan1g_translate_register_kelbin(offset);
}

HWL_DEVICE_ADDRESS HwlGbe1GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) {
    if (physical != nullptr) *physical = 0;
    return 0;
  }
  if (physical != nullptr) *physical = adapter->RegisterWindowPhysical;
  return adapter->RegisterWindow;
}

std::uint32_t HwlGbe1GetIoBaseAddress(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return adapter->IoBase;
}

HWL_STATUS HwlGbe1ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  const std::uint32_t actual = WindowOffset(adapter, offset);
  if (actual == kRefused) return HwlStatus(kHwlInvalidMacRegister);
  *value = HwlReadMmio32(adapter->RegisterWindow + actual);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t actual = WindowOffset(adapter, offset);
  if (actual == kRefused) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWriteMmio32(adapter->RegisterWindow + actual, value);  // a posted write has no answer
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReadMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (offset >= kWindowBytes) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWritePort32(adapter->IoBase, offset);  // a port write has no failure to report
  *value = HwlReadPort32(adapter->IoBase + 4);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1WriteMacRegisterIo(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->IoBase == 0) return HwlStatus(kHwlIoFailure);
  if (offset >= kWindowBytes) return HwlStatus(kHwlInvalidMacRegister);
  (void)HwlWritePort32(adapter->IoBase, offset);     // a port write has no failure to report
  (void)HwlWritePort32(adapter->IoBase + 4, value);  // nor has this one
  return HWL_SUCCESS;
}

void _HwlGbe1EnsurePhyDetected(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.id != 0 && hw->phy.type != lan1g_phy_unknown) return;
  (void)lan1g_init_phy_params(hw);  // a PHY it cannot identify stays unknown
}

std::int32_t HwlGbe1GetPhyAddress(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return -1;
  _HwlGbe1EnsurePhyDetected(adapter);
  const lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.type == lan1g_phy_unknown) return -1;
  return static_cast<std::int32_t>(hw->phy.addr);
}

HWL_STATUS HwlGbe1SetPhyAddress(HwlAdapter* adapter, std::uint32_t address) {
  if (HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && address < 32) Gbe1Hw(adapter)->phy.addr = address;
  return 1;
}

HWL_STATUS HwlGbe1GetPhyId(HwlAdapter* adapter, std::uint32_t* id) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || id == nullptr) return 1;
  _HwlGbe1EnsurePhyDetected(adapter);
  *id = Gbe1Hw(adapter)->phy.id;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  PreparePhyAccess(adapter);
  _HwlGbe1EnsurePhyDetected(adapter);
  if (lan1g_read_phy_reg(Gbe1Hw(adapter), reg, value) != LAN1G_SUCCESS) return HwlStatus(kHwlHardwareFailure);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  PreparePhyAccess(adapter);
  _HwlGbe1EnsurePhyDetected(adapter);
  if (lan1g_write_phy_reg(Gbe1Hw(adapter), reg, value) != LAN1G_SUCCESS) return HwlStatus(kHwlHardwareFailure);
  return HWL_SUCCESS;
}

bool HwlGbe1MaskPhyRegisterValue(HwlAdapter* adapter, std::uint16_t reg, std::uint16_t* value) {
  if (adapter == nullptr || adapter->ModuleContext == nullptr || value == nullptr) return false;
  switch (Gbe1Hw(adapter)->phy.type) {
    case lan1g_phy_m88:
      if (reg == 22) {
        *value &= 0xFF;
        return true;
      }
      if (reg == 29) {
        *value &= 0x3F;
        return true;
      }
      return false;
    case lan1g_phy_wimbrel:
      return reg == 22;
    default:
      if (reg == 31) {
        *value = static_cast<std::uint16_t>(*value >> 5);
        return true;
      }
      return false;
  }
}

HWL_STATUS HwlGbe1ReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value) {
  if (adapter == nullptr || adapter->ModuleContext == nullptr || value == nullptr) return 1;
  if (lan1g_read_sfp_data_byte(Gbe1Hw(adapter), offset, value) != LAN1G_SUCCESS) {
    return HwlStatus(kHwlSfpEepromAccessFailed);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1WriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value) {
  if (adapter == nullptr || adapter->ModuleContext == nullptr) return 1;
  if (lan1g_write_sfp_data_byte(Gbe1Hw(adapter), offset, value) != LAN1G_SUCCESS) {
    return HwlStatus(kHwlSfpEepromAccessFailed);
  }
  return HWL_SUCCESS;
}

namespace {

// One access through the indirect window: the command, then polls for done.
HWL_STATUS IndirectAccess(HwlAdapter* adapter, std::uint32_t command, std::uint32_t* value) {
  WriteMac(adapter, kIndirectCommand, command);
  for (std::uint32_t poll = 0; poll < gGbe1Polls.IndirectAccess; ++poll) {
    const std::uint32_t status = ReadMac(adapter, kIndirectCommand);  // a failed read is not done
    if ((status & kIndirectDone) != 0) {
      if (value != nullptr) (void)HwlReadMacRegister32(adapter, kIndirectReadData, value);  // done either way
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(kIndirectPollUs);
  }
  return HwlStatus(kHwlTimeoutError);
}

}  // namespace

HWL_STATUS _HwlGbe1ReadRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (!Gbe1IsChipset(Gbe1MacCode(adapter))) return HwlReadMacRegister32(adapter, offset, value);
  WriteMac(adapter, kIndirectAddress, offset);
  return IndirectAccess(adapter, kIndirectRead, value);
}

HWL_STATUS _HwlGbe1WriteRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!Gbe1IsChipset(Gbe1MacCode(adapter))) return HwlWriteMacRegister32(adapter, offset, value);
  WriteMac(adapter, kIndirectAddress, offset);
  WriteMac(adapter, kIndirectWriteData, value);
  return IndirectAccess(adapter, kIndirectWrite, nullptr);
}

void _HwlGbe1SetupQuarnExternalLoopback(HwlAdapter* adapter) {
  WriteMac(adapter, 0x00000, 0x40);
  WriteMac(adapter, 0x00100, 0x803E);
  WriteMac(adapter, 0x00018, 0xDD0);
  WritePhy(adapter, 0, 0x140);
  HwlDelayMilliseconds(10);
  WritePhy(adapter, 9, 0x1A00);
  WritePhy(adapter, 18, 0xC10);
  WritePhy(adapter, 18, 0x1C10);
  WritePhy(adapter, 0x1F37, 0x76);
  WritePhy(adapter, 0x1F33, 1);
  WritePhy(adapter, 0x1F33, 0);
  HwlDelayMilliseconds(50);
}

void _HwlGbe1SetupQuarn2ExternalLoopback(HwlAdapter* adapter) {
  WritePhy(adapter, 0, 0x140);
  HwlDelayMilliseconds(10);
  WritePhy(adapter, 9, 0x1A00);
  WritePhy(adapter, 18, 0xC10);
  WritePhy(adapter, 18, 0x1C10);
  WritePhy(adapter, 0x1F35, 0x65);
  WritePhy(adapter, 0x1837, 0x3F7C);
  WritePhy(adapter, 0x1437, 0x3FDC);
  WritePhy(adapter, 0x1237, 0x3F7C);
  WritePhy(adapter, 0x1137, 0x3FDC);
  HwlDelayMilliseconds(50);
}
