#include "support/lan1g_module.h"

#include <gtest/gtest.h>

#include "hwl_adapter_i.h"
#include "hwl_pci.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_osdep.h"

namespace lan1g_test {

namespace {

constexpr HWL_DEBUG_MASK kInitTrace = 0x200;

// Stand-ins for the module's PHY and EEPROM word operations, over the
// shared code's API wrappers.
HWL_STATUS ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value) {
  lan1g_hw* hw = Lan1gModule::Context(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  return lan1g_read_phy_reg(hw, reg, value) == LAN1G_SUCCESS ? HWL_SUCCESS : HwlStatus(kHwlHardwareFailure);
}

HWL_STATUS WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value) {
  lan1g_hw* hw = Lan1gModule::Context(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return lan1g_write_phy_reg(hw, reg, value) == LAN1G_SUCCESS ? HWL_SUCCESS : HwlStatus(kHwlHardwareFailure);
}

HWL_STATUS ReadEeprom16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  lan1g_hw* hw = Lan1gModule::Context(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  if (offset >= hw->nvm.word_size) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return lan1g_read_nvm(hw, static_cast<std::uint16_t>(offset), 1, value) == LAN1G_SUCCESS
             ? HWL_SUCCESS
             : HwlStatus(kHwlFailedToReadEepromOrEepromImage);
}

// Types 19-24 reach the chipset's flash controller through memory BAR 1.
void MapFlashWindow(Lan1gState& state, HwlAdapter* adapter) {
  const lan1g_device_id_entry* entry = lan1g_find_device_id(adapter->DeviceId);
  if (entry == nullptr || entry->type < lan1g_baltreelan || entry->type > lan1g_strell_yorvel) return;
  std::uint32_t bar1 = 0;
  if (HwlReadPciConfig32(&adapter->Location, Lan1gModule::kBar1, &bar1) != HWL_SUCCESS) return;
  std::uint32_t bytes = Lan1gModule::kFlashBytes;
  HWL_DEVICE_ADDRESS mapped = 0;
  if ((bar1 & ~0xFu) == 0 || HwlMapPhysicalMemory(&mapped, bar1 & ~0xFu, &bytes) != HWL_SUCCESS) return;
  state.hw.flash_address = mapped;
  state.flash_physical = bar1 & ~0xFu;
}

}  // namespace

Lan1gState::~Lan1gState() {
  if (hw.flash_address != 0) {
    EXPECT_EQ(HwlUnmapPhysicalMemory(hw.flash_address, flash_physical, Lan1gModule::kFlashBytes), HWL_SUCCESS);
  }
}

lan1g_hw* Lan1gModule::Context(HwlAdapter* adapter) {
  Lan1gState* state = test::ModuleState::Of<Lan1gState>(adapter);
  return state != nullptr ? &state->hw : nullptr;
}

bool Lan1gModule::Claims(std::uint16_t vendor, std::uint16_t device) const {
  return vendor == LAN1G_VENDOR_ID && lan1g_find_device_id(device) != nullptr;
}

HWL_STATUS Lan1gModule::Open(HwlAdapter* adapter) {
  Lan1gState* state = AttachState<Lan1gState>(adapter);
  if (state == nullptr) return HwlStatus(kHwlAdapterInitializationFailed);
  lan1g_hw& hw = state->hw;

  std::uint32_t bar2 = 0;
  std::uint32_t command = 0;
  (void)HwlReadPciConfig32(&adapter->Location, kBar2, &bar2);  // no I/O BAR leaves ports at 0
  (void)HwlReadPciConfig32(&adapter->Location, 1, &command);
  if (!state->MapMemoryBar(kBar0, kWindowBytes)) {
    ReleaseState(adapter);
    adapter->Operations = {};
    return HwlStatus(kHwlAdapterInitializationFailed);
  }
  // Register offsets as the MAC's own layout has them: on the oldest MAC the
  // window translates, as the shared code does (a second translation changes
  // nothing).
  state->window.translate = [&hw](std::uint32_t offset) {
    return hw.mac.type == lan1g_kelbin ? lan1g_translate_register_kelbin(offset) : offset;
  };
  adapter->IoBase = bar2 & ~0x3u;
  test::UseWindowRegisters(adapter->Operations);

  hw.back = adapter;
  hw.hw_addr = adapter->RegisterWindow;
  hw.io_base = adapter->IoBase;
  hw.vendor_id = adapter->VendorId;
  hw.device_id = adapter->DeviceId;
  hw.subsystem_vendor_id = adapter->SubsystemVendorId;
  hw.subsystem_device_id = adapter->SubsystemId;
  hw.revision_id = adapter->RevisionId;
  hw.bus.pci_cmd_word = static_cast<std::uint16_t>(command);
  MapFlashWindow(*state, adapter);

  setup_status = lan1g_setup_init_funcs(&hw, true);
  if (setup_status != LAN1G_SUCCESS) {
    ReleaseState(adapter);
    adapter->Operations = {};
    return HwlStatus(kHwlAdapterInitializationFailed);
  }
  // The chipset family's PHY lock is its software flag in the never-failing form.
  if (hw.mac.type >= lan1g_baltreelan && hw.mac.type <= lan1g_strell_yorvel) {
    hw.phy.ops.acquire = lan1g_acquire_swflag_baltreelan_jx;
    hw.phy.ops.release = lan1g_release_swflag_baltreelan_jx;
  }
  // Without the claim flag a driver may still own the PHY: leave it unreset.
  if ((adapter->InitFlags & HWL_INIT_CLAIM) == 0) {
    HwlDebugPrint(kInitTrace, "Disabling phy reset due to no unload driver init flag\n");
    hw.phy.reset_disable = true;
  }
  adapter->Operations.ReadPhyRegister16 = ReadPhyRegister16;
  adapter->Operations.WritePhyRegister16 = WritePhyRegister16;
  adapter->Operations.ReadEeprom16 = ReadEeprom16;
  adapter->MacType = slot() << 16 | static_cast<std::uint32_t>(hw.mac.type);
  adapter->Stopped = 1;
  return HWL_SUCCESS;
}

}  // namespace lan1g_test
