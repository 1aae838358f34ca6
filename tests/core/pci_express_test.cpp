// PCI Express services on a simulated topology: the bridge above a device,
// its slot's registers and indicator, a power cycle of a hot-plug slot with
// the configuration saved and restored, the configuration store, and Max
// Payload Size alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using test::KeyOf;
using test::Location;
using test::Packed;
using test::PciTopology;

// The slot registers of the root ports' PCI Express capability at 0x40.
constexpr std::uint32_t kSlotControl = PciTopology::kPortExpressAt + sim::kPcieSlotControl;
constexpr std::uint32_t kSlotStatus = PciTopology::kPortExpressAt + sim::kPcieSlotStatus;
constexpr std::uint32_t kPowerOff = 0x0400;
constexpr std::uint32_t kHotPlugInterrupt = 0x0020;

// The topology, the configuration window, the driver; and 0:29.0, a root
// port over bus 3 with no slot, holding 3:0.0, a device that is no PCI
// Express device.
class PciExpressServices : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kNoSlotPort = 0x1D00;
  static constexpr std::uint32_t kConventional = 0x0003;

  PciExpressServices() {
    Reset();
    machine_.pci().AddBridge(0, 29, 0, 0x7A1C, 0x7A3D, 3, 3).AddPciExpress(0x40, {4, 2, 1, std::nullopt});
    machine_.pci().Add(3, 0, 0, 0x7A1C, 0x1229).Set(0x0A, 0x0200, 2);
    test::AddConfigurationWindow(machine_);
    HwlSetDebugMask(0x400000);
  }
  ~PciExpressServices() override {
    Reset();
    HwlResetTraceState();
  }
  static void Reset() {
    HwlResetPciConfigAccess();
    HwlResetMcfgCache();
    HwlClearDeviceIdOverrides();
    HwlClearPciExpConfigStore();
  }
  sim::PciFunction& Function(std::uint32_t packed) { return *machine_.pci().Find(KeyOf(packed)); }
  std::size_t Traces(const std::string& text) {
    std::size_t count = 0;
    for (const std::string& line : machine_.process.debugger_output) count += line.find(text) != std::string::npos;
    return count;
  }
  // The delays the driver was asked for, in milliseconds, since the last look.
  std::vector<std::uint32_t> Delays() {
    std::vector<std::uint32_t> milliseconds;
    for (const sim::HwlDriverDelay& delay : machine_.hwl_driver().delays) {
      milliseconds.push_back(delay.microseconds / 1000);
    }
    machine_.hwl_driver().delays.clear();
    return milliseconds;
  }
  // Every value a function's slot control takes through writes.
  std::vector<std::uint32_t>& WatchSlotControl(std::uint32_t packed) {
    Function(packed).on_write = [this](sim::PciFunction& f, std::uint32_t offset, std::uint32_t, int width) {
      if (offset <= kSlotControl + 1 && offset + static_cast<std::uint32_t>(width) > kSlotControl) {
        slot_control_writes_.push_back(f.Get(kSlotControl, 2));
      }
      ++writes_;
    };
    return slot_control_writes_;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  PciTopology topology_{machine_};
  std::vector<std::uint32_t> slot_control_writes_;
  int writes_ = 0;
};

// ---- the topology -----------------------------------------------------------------------

TEST_F(PciExpressServices, TheBridgeAboveADevice) {
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  HWL_DEVICE_LOCATION bridge{};
  ASSERT_EQ(HwlFindUpstreamBridge(&adapter, &bridge), 0u);
  EXPECT_EQ(bridge.packed, PciTopology::kSlotPort);
  EXPECT_EQ(bridge.marker, HWL_OS_LOCATION_MARKER) << "as the system lists it";
  EXPECT_EQ(Traces("0.1.0 has PCI Express Capability\n"), 1u);
  const HWL_DEVICE_LOCATION plain = Location(PciTopology::kPlainDevice);
  ASSERT_EQ(HwlFindUpstreamBridge(&plain, &bridge), 0u);
  EXPECT_EQ(bridge.packed, PciTopology::kPlainPort);
  const HWL_DEVICE_LOCATION single = Location(PciTopology::kSingle);
  EXPECT_EQ(HwlFindUpstreamBridge(&single, &bridge), status::kInvalidPciSlot) << "nothing is above bus 0";
  EXPECT_EQ(HwlFindUpstreamBridge(&adapter, nullptr), 1u);

  // Found by walking the buses instead: the word's other bits stay.
  std::uint32_t word = 0xAB000000;
  ASSERT_EQ(HwlFindVirtualBridgeAssociatedWithTheSlot(&adapter, &word), 0u);
  EXPECT_EQ(word, 0xAB000000u | PciTopology::kSlotPort);
  EXPECT_EQ(Traces("The Viryual Bridge  Bus 0, Dev 1 and Function 0\n"), 1u);
  EXPECT_EQ(HwlFindVirtualBridgeAssociatedWithTheSlot(&single, &word), status::kNotAValidPciSlot);
}

// Presence, hot-plug capability and the physical slot number come from the
// slot registers of the device's bridge.
TEST_F(PciExpressServices, SlotRegisters) {
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  const HWL_DEVICE_LOCATION plain = Location(PciTopology::kPlainDevice);
  const HWL_DEVICE_LOCATION conventional = Location(kConventional);
  const HWL_DEVICE_LOCATION single = Location(PciTopology::kSingle);

  EXPECT_TRUE(HwlIsCardPresent(&adapter));
  EXPECT_FALSE(HwlIsCardPresent(&plain)) << "slot 7 senses no card";
  EXPECT_FALSE(HwlIsCardPresent(&single));
  EXPECT_EQ(Function(PciTopology::kSlotPort).Get(0x54, 4) & 0xFFF80000, 0x00280000u);
  EXPECT_EQ(HwlGetPhysicalSlotNumber(&adapter), 5u);
  EXPECT_EQ(HwlGetPhysicalSlotNumber(&plain), 7u);
  EXPECT_EQ(HwlGetPhysicalSlotNumber(&single), 0xFFFFFFFFu);

  HWL_DEVICE_LOCATION bridge{};
  EXPECT_TRUE(HwlIsHotplugCapable(&adapter, &bridge));
  EXPECT_EQ(bridge.packed, PciTopology::kSlotPort);
  EXPECT_FALSE(HwlIsHotplugCapable(&conventional, &bridge));
  EXPECT_EQ(bridge.packed, kNoSlotPort);
  EXPECT_FALSE(HwlIsHotplugCapable(&single, nullptr));

  // The register set itself: the device must be PCI Express unless told not to look.
  HWL_PCIEXP_CAP_REGS registers{};
  std::uint32_t word = 0, offset = 0;
  machine_.process.debugger_output.clear();
  EXPECT_EQ(HwlGetPciExpCapRegSetOfVBridge(&conventional, 0, &registers, &word, &offset), status::kPciCapabilityNotFound);
  EXPECT_EQ(Traces("Adapter at 3.0.0 not PCI Express Capable\n"), 1u);
  ASSERT_EQ(HwlGetPciExpCapRegSetOfVBridge(&conventional, 1, &registers, &word, &offset), 0u);
  EXPECT_EQ(word, kNoSlotPort);
  EXPECT_EQ(offset, 0x40u);
  EXPECT_EQ(registers.capability_id, 0x10);
  EXPECT_EQ(registers.capabilities, 0x0042) << "a root port without a slot";
}

// The slot's indicator blinks for ten seconds, then goes off; a slot without
// one is left alone.
TEST_F(PciExpressServices, FlashSlotLedsBlinksTheIndicator) {
  test::HwlDriverConnection connection(machine_, true);
  const std::vector<std::uint32_t>& writes = WatchSlotControl(PciTopology::kSlotPort);
  const std::uint32_t before = Function(PciTopology::kSlotPort).Get(kSlotControl, 2);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  Delays();
  ASSERT_EQ(HwlFlashSlotLeds(&adapter), 0u);
  EXPECT_EQ(writes, (std::vector<std::uint32_t>{(before & ~0x300u) | 0x200, before | 0x300}));
  EXPECT_EQ(Delays(), std::vector<std::uint32_t>{10000});

  WatchSlotControl(PciTopology::kPlainPort);
  writes_ = 0;
  const HWL_DEVICE_LOCATION plain = Location(PciTopology::kPlainDevice);
  EXPECT_EQ(HwlFlashSlotLeds(&plain), status::kNotImplemented);
  EXPECT_EQ(writes_, 0);
}

// ---- slot power ---------------------------------------------------------------------------

// Power-off saves the adapter's functions and cuts the slot's power;
// power-on brings them back as out of reset and writes the saved
// configuration back.
TEST_F(PciExpressServices, APowerCycleRestoresTheConfiguration) {
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  const HWL_DEVICE_LOCATION second = Location(PciTopology::kAdapterTwo);
  sim::PciFunction& port = Function(PciTopology::kSlotPort);
  // Software has set the adapter up.
  ASSERT_EQ(HwlWritePciConfig32(&adapter, 4, 0xFE100000), 0u);
  ASSERT_EQ(HwlWritePciConfig16(&adapter, 4, 0x0006), 0u);
  ASSERT_EQ(HwlWritePciConfig32Masked(&adapter, 15, 1, 0x0B), 0u);
  ASSERT_EQ(HwlWritePciConfig32Masked(&second, 15, 1, 0x0A), 0u);
  ASSERT_EQ(HwlWritePciExDword(&adapter, 0x40, 0x5A5A0001), 0u);
  EXPECT_EQ(machine_.memory.Read(0xFE100008, 4), 0x600DF00Du);
  // An event waits in the slot status: presence detect changed.
  port.Set(kSlotStatus, port.Get(kSlotStatus, 2) | sim::kPcieSlotPresenceChanged, 2);
  Delays();

  ASSERT_EQ(HwlPowerOffSlot(&adapter, 1), 0u);
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadPciConfig32(&adapter, 0, &value), 0u);
  EXPECT_EQ(value, 0xFFFFFFFFu) << "the card is off";
  EXPECT_EQ(machine_.memory.Read(0xFE100008, 4), 0xFFFFFFFFu);
  EXPECT_EQ(port.Get(kSlotControl, 2) & kPowerOff, kPowerOff);
  EXPECT_EQ(port.Get(kSlotControl, 2) & kHotPlugInterrupt, 0u) << "the hot-plug interrupt stays off";
  EXPECT_NE(port.Get(kSlotStatus, 2) & sim::kPcieSlotPresenceDetected, 0u) << "the card is still there";
  // The register set went back whole: the event was cleared by the 1 read.
  EXPECT_EQ(port.Get(kSlotStatus, 2) & sim::kPcieSlotPresenceChanged, 0u);
  EXPECT_EQ(Delays(), (std::vector<std::uint32_t>{500, 200}));
  EXPECT_EQ(Traces("power is on!!!!!\n"), 1u);

  ASSERT_EQ(HwlPowerOnSlot(&adapter, 1), 0u);
  EXPECT_EQ(port.Get(kSlotControl, 2) & kPowerOff, 0u);
  EXPECT_EQ(Delays(), (std::vector<std::uint32_t>{1000, 1000}));
  EXPECT_EQ(Traces("Status from restore config space 0\n"), 1u);
  const struct {
    const HWL_DEVICE_LOCATION* location;
    std::uint32_t index, expected;
  } kRestored[] = {
      {&adapter, 0, 0x15337A1C},  {&adapter, 1, 0x00100006}, {&adapter, 4, 0xFE100000},
      {&adapter, 15, 0x0000010B}, {&second, 15, 0x0000000A},
  };
  for (const auto& r : kRestored) {
    ASSERT_EQ(HwlReadPciConfig32(r.location, r.index, &value), 0u);
    EXPECT_EQ(value, r.expected) << "function " << r.location->packed << ", dword " << r.index;
  }
  ASSERT_EQ(HwlReadPciExDword(&adapter, 0x40, &value), 0u);
  EXPECT_EQ(value, 0x5A5A0001u);
  EXPECT_EQ(machine_.memory.Read(0xFE100008, 4), 0x600DF00Du) << "the BAR decodes again";

  // Nothing is left to restore: a second power cycle without saving restores nothing.
  ASSERT_EQ(HwlPowerOffSlot(&adapter, 0), 0u);
  ASSERT_EQ(HwlPowerOnSlot(&adapter, 1), 0u);
  EXPECT_EQ(Traces("Status from restore config space"), 1u);
  ASSERT_EQ(HwlReadPciConfig32(&adapter, 4, &value), 0u);
  EXPECT_EQ(value, 0u) << "as out of reset";
}

// A configuration that does not go back fails the power-on and stays listed
// for the next one.
TEST_F(PciExpressServices, ARestoreThatFailsIsReported) {
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  ASSERT_EQ(HwlWritePciConfig32(&adapter, 4, 0xFE100000), 0u);
  ASSERT_EQ(HwlPowerOffSlot(&adapter, 1), 0u);
  // Once power is back, the window can no longer be mapped.
  machine_.process.on_debugger_output = [this](const std::string& text) {
    if (text.find("power is back and on\n") != std::string::npos)
      machine_.hwl_driver().refused.insert({test::kGeneral, 57});
  };
  EXPECT_EQ(HwlPowerOnSlot(&adapter, 1), 1u);
  EXPECT_EQ(Traces("Status from restore config space 1\n"), 1u);
  machine_.process.on_debugger_output = nullptr;
  machine_.hwl_driver().refused.clear();

  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadPciConfig32(&adapter, 4, &value), 0u);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(HwlPowerOnSlot(&adapter, 1), 0u);
  ASSERT_EQ(HwlReadPciConfig32(&adapter, 4, &value), 0u);
  EXPECT_EQ(value, 0xFE100000u);
}

// A slot that cannot switch its power is not touched at all; a device with no
// hot-plug slot above it has none to switch.
TEST_F(PciExpressServices, PowerOffNeedsAPowerController) {
  test::HwlDriverConnection connection(machine_, true);
  const std::vector<std::uint32_t>& writes = WatchSlotControl(PciTopology::kPlainPort);
  const HWL_DEVICE_LOCATION plain = Location(PciTopology::kPlainDevice);
  EXPECT_EQ(HwlPowerOffSlot(&plain, 0), status::kNotImplemented);
  EXPECT_EQ(Traces("The slot doesnot have Power controller present, cannot switch off power\n"), 1u);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(writes_, 0) << "nothing written to the port";

  const HWL_DEVICE_LOCATION conventional = Location(kConventional);
  EXPECT_EQ(HwlPowerOffSlot(&conventional, 1), status::kInvalidPciSlot) << "no hot-plug bridge above";
  EXPECT_EQ(HwlPowerOnSlot(&conventional, 1), status::kInvalidPciSlot);
}

// ---- the configuration store --------------------------------------------------------------

TEST_F(PciExpressServices, TheStoreHoldsThirtyTwoFunctions) {
  test::HwlDriverConnection connection(machine_, true);
  // An empty store has nothing for 0:0.0: its free entries are no match, so
  // nothing is written back.
  const HWL_DEVICE_LOCATION host = Location(PciTopology::kHostBridge);
  std::uint8_t is_new = 0xFF;
  EXPECT_EQ(HwlFindStorageForConfigSpace(&host, &is_new), 0);
  EXPECT_EQ(is_new, 1);
  machine_.hwl_driver().log.clear();
  EXPECT_EQ(_HwlRestoreConfigSpace(&host), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(Traces("The Config space is missing in the store, cannot be restored\n"), 1u);
  EXPECT_TRUE(machine_.hwl_driver().Requests(test::kGeneral, 57).empty()) << "no window opened to write";

  // The adapter: both functions, in their own entries, reused on a second store.
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  const HWL_DEVICE_LOCATION second = Location(PciTopology::kAdapterTwo);
  ASSERT_EQ(_HwlStoreConfigSpace(&adapter), 0u);
  ASSERT_EQ(_HwlStoreConfigSpace(&adapter), 0u);
  EXPECT_EQ(HwlFindStorageForConfigSpace(&adapter, &is_new), 0);
  EXPECT_EQ(is_new, 0);
  EXPECT_EQ(HwlFindStorageForConfigSpace(&second, &is_new), 1);
  EXPECT_EQ(is_new, 0);
  EXPECT_EQ(HwlFindStorageForConfigSpace(&host, &is_new), 2);
  EXPECT_EQ(is_new, 1);

  // Thirty more functions fill it; the thirty-third distinct one has no room.
  std::vector<HWL_DEVICE_LOCATION> more;
  for (std::uint32_t device = 0; device < 31; ++device) more.push_back(Location(Packed(9, device, 0)));
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(_HwlStoreConfigSpace(&more[i]), 0u) << i;
  EXPECT_EQ(_HwlStoreConfigSpace(&more[30]), status::kNotEnoughSpace);
  EXPECT_EQ(HwlFindStorageForConfigSpace(&more[30], &is_new), -1);
  EXPECT_EQ(_HwlStoreConfigSpace(&adapter), 0u) << "a stored function still has its entry";
  EXPECT_EQ(_HwlRestoreConfigSpace(&host), status::kAdapterHandleIsInvalid);

  HwlClearPciExpConfigStore();
  EXPECT_EQ(HwlFindStorageForConfigSpace(&adapter, &is_new), 0);
  EXPECT_EQ(is_new, 1);

  // A space that cannot be read leaves no entry to restore from.
  machine_.hwl_driver().config_unavailable = true;
  machine_.hwl_driver().refused.insert({test::kGeneral, 57});
  EXPECT_NE(_HwlStoreConfigSpace(&adapter), 0u);
  machine_.hwl_driver().refused.clear();
  EXPECT_EQ(HwlFindStorageForConfigSpace(&adapter, &is_new), 0);
  EXPECT_EQ(is_new, 1);
  EXPECT_EQ(_HwlRestoreConfigSpace(&adapter), status::kAdapterHandleIsInvalid);
}

// ---- Max Payload Size ------------------------------------------------------------------------

// The larger of the device's and its bridge's field comes down to the
// smaller; the other side is not written.
TEST_F(PciExpressServices, MaxPayloadSizeIsAlignedAlongThePath) {
  test::HwlDriverConnection connection(machine_, true);
  constexpr std::uint32_t kDeviceControl = PciTopology::kExpressAt + sim::kPcieDeviceControl;
  constexpr std::uint32_t kPortControl = PciTopology::kPortExpressAt + sim::kPcieDeviceControl;
  sim::PciFunction& adapter = Function(PciTopology::kAdapter);
  sim::PciFunction& port = Function(PciTopology::kSlotPort);
  struct Case {
    const char* name;
    std::uint32_t device, bridge;  // device control, Max Payload Size in bits 5-7
    std::uint32_t device_after, bridge_after;
    int device_writes, bridge_writes;
  };
  const Case cases[] = {
      {"the device's is larger", 0x0040, 0x0020, 0x0020, 0x0020, 1, 0},
      {"the bridge's is larger", 0x0020, 0x0850, 0x0020, 0x0830, 0, 1},
      {"equal", 0x0020, 0x0020, 0x0020, 0x0020, 0, 0},
  };
  for (const Case& c : cases) {
    adapter.Set(kDeviceControl, c.device, 2);
    port.Set(kPortControl, c.bridge, 2);
    int device_writes = 0, bridge_writes = 0;
    adapter.on_write = [&](sim::PciFunction&, std::uint32_t, std::uint32_t, int) { ++device_writes; };
    port.on_write = [&](sim::PciFunction&, std::uint32_t, std::uint32_t, int) { ++bridge_writes; };
    const HWL_DEVICE_LOCATION location = Location(PciTopology::kAdapter);
    EXPECT_EQ(HwlAlignPciExpressMaxPayloadSize(&location), 0u) << c.name;
    EXPECT_EQ(adapter.Get(kDeviceControl, 2), c.device_after) << c.name;
    EXPECT_EQ(port.Get(kPortControl, 2), c.bridge_after) << c.name;
    EXPECT_EQ(device_writes, c.device_writes) << c.name;
    EXPECT_EQ(bridge_writes, c.bridge_writes) << c.name;
  }
  adapter.on_write = nullptr;
  port.on_write = nullptr;

  // A device with no PCI Express capability is left alone; one with no
  // bridge above has nothing to align with.
  const HWL_DEVICE_LOCATION conventional = Location(kConventional);
  EXPECT_EQ(HwlAlignPciExpressMaxPayloadSize(&conventional), 0u);
  EXPECT_EQ(Traces("PCIe Init Error: cannot get PCI capability structure\n"), 1u);
  const HWL_DEVICE_LOCATION single = Location(PciTopology::kSingle);
  EXPECT_EQ(HwlAlignPciExpressMaxPayloadSize(&single), status::kInvalidPciSlot);
}

}  // namespace
