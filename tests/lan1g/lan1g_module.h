// A gigabit adapter module of the tests' own, standing in for the library's:
// put in a registry slot through the core's hook, it claims the functions of
// vendor 0x7A1C whose device ID the shared code knows, gives each opened
// adapter a zero-filled `lan1g_hw` as its module context, reaches the
// registers through a mapping of memory BAR 0 (on the oldest MAC through the
// older layout's offsets), and runs the shared code's set-up on it.
// Header-only: the lan1g test program builds only its *_test.cpp files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "hwl.h"
#include "hwl_adapter_i.h"
#include "hwl_pci.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_osdep.h"

namespace lan1g_test {

class Lan1gModule;
inline Lan1gModule* gLan1gModule = nullptr;

class Lan1gModule {
 public:
  static constexpr std::uint32_t kWindowBytes = 0x20000;  // memory BAR 0
  static constexpr std::uint32_t kBar0 = 4;               // configuration dword index
  static constexpr std::uint32_t kBar2 = 6;

  explicit Lan1gModule(std::uint32_t slot = 0) : slot_(slot) {
    EXPECT_EQ(gLan1gModule, nullptr) << "one gigabit test module at a time";
    gLan1gModule = this;
    family_ = {kHwlModuleValiditySignatures[slot], &ImageSupported, nullptr, &Initialize, nullptr, nullptr,
               kHwlUnknownDeviceName, 1, false};
    EXPECT_EQ(_HwlInstallModuleFamily(slot_, &family_), HWL_SUCCESS);
  }
  ~Lan1gModule() {
    EXPECT_EQ(_HwlInstallModuleFamily(slot_, nullptr), HWL_SUCCESS);
    gLan1gModule = nullptr;
  }
  Lan1gModule(const Lan1gModule&) = delete;
  Lan1gModule& operator=(const Lan1gModule&) = delete;

  // The context of an adapter this module opened.
  static lan1g_hw* Context(HwlAdapter* adapter) { return static_cast<lan1g_hw*>(HwlGetModuleContext(adapter)); }

  // What the module saw.
  int initializations = 0;
  std::int32_t setup_status = 0;  // lan1g_setup_init_funcs's answer at the last open

 private:
  static bool ImageSupported(const PCI_DEVICE* image) {
    if (image == nullptr) return false;
    const auto vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
    const auto device = static_cast<std::uint16_t>(image->bytes[2] | image->bytes[3] << 8);
    return vendor == LAN1G_VENDOR_ID && lan1g_find_device_id(device) != nullptr;
  }

  // Register offsets as the MAC's own layout has them: the module's window
  // accessors translate on the oldest MAC, as the shared code does (a second
  // translation changes nothing).
  static bool Reach(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t width, HWL_DEVICE_ADDRESS* at) {
    const lan1g_hw* hw = Context(adapter);
    if (hw == nullptr || adapter->RegisterWindow == 0) return false;
    const std::uint32_t own = hw->mac.type == lan1g_kelbin ? lan1g_translate_register_kelbin(offset) : offset;
    if (own > kWindowBytes - width) return false;
    *at = adapter->RegisterWindow + own;
    return true;
  }
  static HWL_STATUS Read32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 4, &at)) return HwlStatus(kHwlInvalidMacRegister);
    *value = HwlReadMmio32(at);
    return HWL_SUCCESS;
  }
  static HWL_STATUS Read16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 2, &at)) return HwlStatus(kHwlInvalidMacRegister);
    *value = HwlReadMmio16(at);
    return HWL_SUCCESS;
  }
  static HWL_STATUS Read8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 1, &at)) return HwlStatus(kHwlInvalidMacRegister);
    *value = HwlReadMmio8(at);
    return HWL_SUCCESS;
  }
  static HWL_STATUS Write32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 4, &at)) return HwlStatus(kHwlInvalidMacRegister);
    HwlWriteMmio32(at, value);
    return HWL_SUCCESS;
  }
  static HWL_STATUS Write16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 2, &at)) return HwlStatus(kHwlInvalidMacRegister);
    HwlWriteMmio16(at, value);
    return HWL_SUCCESS;
  }
  static HWL_STATUS Write8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
    HWL_DEVICE_ADDRESS at = 0;
    if (!Reach(adapter, offset, 1, &at)) return HwlStatus(kHwlInvalidMacRegister);
    HwlWriteMmio8(at, value);
    return HWL_SUCCESS;
  }

  static void Forget(HwlAdapter* adapter) {
    if (adapter->RegisterWindow != 0) {
      EXPECT_EQ(HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical, kWindowBytes),
                HWL_SUCCESS);
    }
    adapter->RegisterWindow = 0;
    adapter->RegisterWindowPhysical = 0;
    HwlFreeMemory(adapter->ModuleContext, __FILE__, __LINE__);
    adapter->ModuleContext = nullptr;
  }
  static HWL_STATUS Release(HwlAdapter* adapter) {
    Forget(adapter);
    return HWL_SUCCESS;
  }

  static HWL_STATUS Initialize(HWL_DEVICE_LOCATION, HWL_DEVICE*, HwlAdapter** handle, std::uint32_t) {
    Lan1gModule* module = gLan1gModule;
    if (module == nullptr || handle == nullptr || *handle == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
    HwlAdapter* adapter = *handle;
    ++module->initializations;

    auto* hw = static_cast<lan1g_hw*>(HwlAllocateMemory(sizeof(lan1g_hw), __FILE__, __LINE__));
    if (hw == nullptr) return HwlStatus(kHwlAdapterInitializationFailed);
    std::memset(static_cast<void*>(hw), 0, sizeof(lan1g_hw));
    adapter->ModuleContext = hw;

    std::uint32_t bar0 = 0;
    std::uint32_t bar2 = 0;
    std::uint32_t command = 0;
    EXPECT_EQ(HwlReadPciConfig32(&adapter->Location, kBar0, &bar0), HWL_SUCCESS);
    EXPECT_EQ(HwlReadPciConfig32(&adapter->Location, kBar2, &bar2), HWL_SUCCESS);
    EXPECT_EQ(HwlReadPciConfig32(&adapter->Location, 1, &command), HWL_SUCCESS);
    const std::uint64_t physical = bar0 & ~0xFu;
    HWL_DEVICE_ADDRESS window = 0;
    const std::uint32_t length = kWindowBytes;
    if (physical == 0 || HwlMapPhysicalMemory(&window, physical, &length) != HWL_SUCCESS || window == 0) {
      Forget(adapter);
      return HwlStatus(kHwlAdapterInitializationFailed);
    }
    adapter->RegisterWindow = window;
    adapter->RegisterWindowPhysical = physical;
    adapter->IoBase = bar2 & ~0x3u;

    HwlAdapterOperations& ops = adapter->Operations;
    ops.ReleaseAdapter = &Release;
    ops.ReadMacRegister32 = &Read32;
    ops.ReadMacRegister16 = &Read16;
    ops.ReadMacRegister8 = &Read8;
    ops.WriteMacRegister32 = &Write32;
    ops.WriteMacRegister16 = &Write16;
    ops.WriteMacRegister8 = &Write8;

    hw->back = adapter;
    hw->hw_addr = window;
    hw->io_base = adapter->IoBase;
    hw->vendor_id = adapter->VendorId;
    hw->device_id = adapter->DeviceId;
    hw->subsystem_vendor_id = adapter->SubsystemVendorId;
    hw->subsystem_device_id = adapter->SubsystemId;
    hw->revision_id = adapter->RevisionId;
    hw->bus.pci_cmd_word = static_cast<std::uint16_t>(command);

    module->setup_status = lan1g_setup_init_funcs(hw, true);
    if (module->setup_status != LAN1G_SUCCESS) {
      ops = {};
      Forget(adapter);
      return HwlStatus(kHwlAdapterInitializationFailed);
    }
    adapter->MacType = module->slot_ << 16 | static_cast<std::uint32_t>(hw->mac.type);
    adapter->Stopped = 1;
    return HWL_SUCCESS;
  }

  std::uint32_t slot_;
  HwlModuleFamily family_{};
};

}  // namespace lan1g_test
