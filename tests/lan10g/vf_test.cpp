// Virtual functions seen from the physical function: enabling and disabling
// them, their locations and device records, the count the capability
// offers, and the parent's side of their mailboxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_virt.h"
#include "hwl_bios.h"
#include "hwl_device.h"
#include "shared/lan10g/lan10g_common.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "sim/hardware/sriov.h"
#include "support/configuration_window.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kVelnikVf = 0x5300, kTessalVf = 0x5500;
constexpr std::uint32_t kVfBase = 0xC0000000;
// Offsets in the parent's configuration space.
constexpr std::uint32_t kControl = 0x168, kTotalVfs = 0x16C, kNumVfs = 0x170,
                        kVfBar0 = 0x184;

// The routing value of VF q with the model's offset 0x180 and stride 2.
constexpr std::uint32_t RoutingOf(std::uint32_t q) { return (0x180 / 8 + 2 * q) & 0x7F; }

std::uint32_t SlotOf(const HWL_DEVICE_LOCATION& location) {
  std::uint32_t slot = 0;
  std::memcpy(&slot, reinterpret_cast<const std::uint8_t*>(&location) + LAN10G_VF_SLOT_NUMBER_OFFSET, 4);
  return slot;
}

class Lan10gVf : public Lan10gControllerTest {
 protected:
  void TearDown() override {
    gLan10gModulePolls = {};
    HwlResetMcfgCache();  // the window goes with this machine
    Lan10gControllerTest::TearDown();
  }

  // A parent of `device_id` with the platform's SR-IOV capability
  // (`total` VFs, offset 0x180, stride 2) and its VF memory at kVfBase,
  // opened; the firmware's configuration window, through which enabling
  // reads the capability, unless `window` is false.
  void OpenPf(std::uint16_t device_id, std::uint16_t total = 4, bool window = true) {
    HwlResetMcfgCache();
    if (window) test::AddConfigurationWindow(machine_);
    Fit(device_id, [total](sim::Lan10g& nic) { nic.UseSriov(total); });
    machine_.pci().ConfigWrite(Key(), kVfBar0, kVfBase, 4);
    nic_->location = Key();
    nic_->Placed(machine_);
    Open();
  }
  void Wait(std::uint64_t ms) { machine_.clock.AdvanceTo(machine_.clock.Now() + ms * sim::kMillisecond); }
  std::uint32_t Config(std::uint32_t offset) const { return function_->Dword(offset); }
  std::vector<HWL_DEVICE_LOCATION> List() {
    std::uint32_t count = 0;
    EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter_, nullptr, &count), status::kNotEnoughSpace);
    std::vector<HWL_DEVICE_LOCATION> locations(count);
    EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter_, locations.data(), &count), HWL_SUCCESS);
    return locations;
  }
  // The parent's writes since logging began, of the registers enabling and
  // disabling program (the pools of the VFs' addresses, which the
  // addresses' own writes touch too, left out).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> VirtualizationWrites() const {
    constexpr std::uint32_t kWatched[] = {0x5818,  0xA600, 0x11088, 0x1108C, 0x11000,
                                          0x11050, 0x898,  0x51B0,  0x4900,  0x8120};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log.entries()) {
      if (access.write && std::find(std::begin(kWatched), std::end(kWatched), access.offset) != std::end(kWatched)) {
        writes.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
      }
    }
    return writes;
  }
};

// Enabling four VFs on a velnik: the capability, the pools and addresses,
// the virtualization registers in order; then the four locations, each
// where the platform made its VF, each with its record.
TEST_F(Lan10gVf, EnableListAndDescribe) {
  OpenPf(kVelnik);
  std::uint8_t mac[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, mac), HWL_SUCCESS);
  const std::uint32_t arbiter = Register(0x4900);
  nic_->SetLogging(true);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 4u);
  EXPECT_EQ(Config(kControl) & 0x9, 0x9u);
  ASSERT_NE(nic_->sriov_vf(3), nullptr);
  EXPECT_EQ(nic_->sriov_vf(4), nullptr);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0x5818, Register(0x5818)}, {0xA600, Register(0xA600)}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    expected.insert(expected.end(), {{0x11088, i << 16 | 0x80000004}, {0x1108C, Register(0x1108C)}});
  }
  expected.insert(expected.end(), {{0x11000, Register(0x11000)},
                                   {0x11050, Register(0x11050)},
                                   {0x898, Register(0x898)},
                                   {0x51B0, Register(0x51B0)},
                                   {0x4900, arbiter | 0x40},
                                   {0x8120, Register(0x8120)},
                                   {0x4900, arbiter}});
  EXPECT_EQ(VirtualizationWrites(), expected);
  EXPECT_EQ(Register(0x5818) & 0xA, 0xAu);
  EXPECT_EQ(Register(0x1108C) & 0x4, 0x4u);
  EXPECT_EQ(Register(0x11000) & 0x3, 0x3u);
  EXPECT_EQ(Register(0x11050) & 0x04C4B402, 0x04C4B402u);
  EXPECT_EQ(Register(0x898) & 0xC000, 0x8000u);
  EXPECT_EQ(Register(0x51B0) & 0x1, 0x1u);
  EXPECT_EQ(Register(0x8120) & 0xF, 0xAu);
  for (std::uint32_t i = 0; i < 4; ++i) {
    std::uint8_t address[6] = {}, derived[6] = {};
    ASSERT_EQ(_HwlDeriveVfMacAddress(mac, i + 1, derived), 0u);
    ASSERT_EQ(HwlGetReceiveAddress(adapter_, i + 1, address, nullptr, nullptr), HWL_SUCCESS);
    EXPECT_EQ(std::memcmp(address, derived, 6), 0) << "VF " << i;
    EXPECT_EQ(Register(LAN10G_MPSAR_LO(i + 1)), 1u << i) << "VF " << i << "'s pool alone";
  }
  nic_->SetLogging(false);

  std::uint32_t count = 3;
  HWL_DEVICE_LOCATION too_few[3] = {};
  EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter_, too_few, &count), status::kNotEnoughSpace);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(too_few[0].marker, 0u) << "nothing written into a short array";
  const std::vector<HWL_DEVICE_LOCATION> locations = List();
  ASSERT_EQ(locations.size(), 4u);
  const HWL_DEVICE_LOCATION pf = adapter_->Location;
  HWL_DEVICE parent{};
  ASSERT_EQ(HwlGetDeviceInformation(pf, &parent), HWL_SUCCESS);
  for (std::uint32_t q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    const HWL_DEVICE_LOCATION& vf = locations[q];
    EXPECT_EQ(vf.packed, (pf.packed & ~0xFF00u) | RoutingOf(q) << 8);
    EXPECT_EQ(Lan10gVfSlotCode(vf.packed), 16 + q);
    EXPECT_EQ(SlotOf(vf), pf.packed);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&vf);
    EXPECT_EQ(bytes[HWL_LOCATION_VF_MODULE_OFFSET] | bytes[HWL_LOCATION_VF_MODULE_OFFSET + 1] << 8, 3);
    EXPECT_EQ(bytes[HWL_LOCATION_VF_FLAG_OFFSET], 1u);
    EXPECT_EQ(vf.marker, HWL_OS_LOCATION_MARKER);
    EXPECT_TRUE(_HwlLan10gIsVirtualFunction(&vf));
    // The platform put the VF where its location says.
    const sim::PciFunction* made =
        machine_.pci().Find(sim::Pci::Key(vf.packed & 0xFF, (vf.packed >> 8) & 0x1F, (vf.packed >> 13) & 7));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Get(2, 2), kVelnikVf);

    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(vf, &device), HWL_SUCCESS);
    EXPECT_TRUE(HwlIsDeviceValid(&device));
    EXPECT_EQ(device.vendor_id, parent.vendor_id);
    EXPECT_EQ(device.device_id, kVelnikVf);
    EXPECT_EQ(device.subsystem_vendor_id, parent.subsystem_vendor_id);
    EXPECT_EQ(device.subsystem_id, parent.subsystem_id);
    EXPECT_EQ(device.revision_id, parent.revision_id);
    EXPECT_EQ(device.sub_class, parent.sub_class);
    EXPECT_EQ(device.base_class, 2u);
    EXPECT_EQ(device.resource_count, 2u);
    EXPECT_EQ(std::memcmp(device.resources, parent.resources, sizeof(device.resources)), 0);
    EXPECT_EQ(std::memcmp(&device.location, &vf, sizeof(vf)), 0);
  }
  EXPECT_EQ(HwlGetNumOfSupportedVfs(adapter_), 4u);
}

// VFs already on keep the capability (and with it the VFs and their
// windows) whatever count is asked; the pools and addresses are set again
// only when the queue control lacks bit 1 or 3. Disabling undoes it all.
TEST_F(Lan10gVf, EnableAgainAndDisable) {
  OpenPf(kVelnik);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  const sim::Lan10gVf* vf3 = nic_->sriov_vf(3);
  ASSERT_NE(vf3, nullptr);

  ASSERT_EQ(HwlWriteMacRegister32(adapter_, LAN10G_MPSAR_LO(2), 0), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 8, 1), HWL_SUCCESS);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 4u);
  EXPECT_EQ(Config(kVfBar0), kVfBase);
  EXPECT_EQ(nic_->sriov_vf(3), vf3) << "the VFs were not made again";
  EXPECT_EQ(Register(LAN10G_MPSAR_LO(2)), 0u) << "pools kept while bits 1 and 3 are set";
  EXPECT_EQ(List().size(), 4u) << "the VFs that are on";

  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x5818, Register(0x5818) & ~0x8u), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(LAN10G_MPSAR_LO(2)), 0x2u);

  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(Config(kControl) & 0x9, 0u);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 0u);
  EXPECT_EQ(nic_->sriov_vf(0), nullptr);
  EXPECT_EQ(Register(0x11050) & ~0xFB3B4BFCu, 0u);
  EXPECT_EQ(Register(0x898) & 0xC000, 0u);
  EXPECT_EQ(Register(0x51B0) & 0x1, 0u);
  EXPECT_EQ(Register(0x8120) & 0x2, 0u);
  EXPECT_EQ(Register(0x11000) & 0x3, 0u);
  std::uint32_t count = 7;
  EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter_, nullptr, &count), status::kNotEnoughSpace);
  EXPECT_EQ(count, 0u);
  HWL_DEVICE_LOCATION untouched{};
  std::uint32_t capacity = 1;
  ASSERT_EQ(HwlGetVirtualDeviceLocations(adapter_, &untouched, &capacity), HWL_SUCCESS);
  EXPECT_EQ(capacity, 0u);
  EXPECT_EQ(untouched.marker, 0u);
}

// The count's boundary: 100 asked, 64 enabled (the platform makes the 63
// it has); all 64 locations are listed; turning them off clears the whole
// count field, so that a later, smaller count is that count.
TEST_F(Lan10gVf, SixtyFourVfsAtMost) {
  OpenPf(kVelnik, 63);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 100, 1), HWL_SUCCESS);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 64u);
  EXPECT_EQ(Register(LAN10G_MPSAR_HI(64)), 1u << 31) << "VF 63's pool in the entry's upper word";
  EXPECT_EQ(Register(LAN10G_MPSAR_LO(64)), 0u);
  const std::vector<HWL_DEVICE_LOCATION> locations = List();
  ASSERT_EQ(locations.size(), 64u);
  for (std::uint32_t q = 0; q < 64; ++q) {
    EXPECT_EQ((locations[q].packed >> 8) & 0x7F, RoutingOf(q)) << q;
    EXPECT_EQ(locations[q].marker, HWL_OS_LOCATION_MARKER) << q;
  }
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 0, 0), HWL_SUCCESS);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 0u);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), HWL_SUCCESS);
  EXPECT_EQ(Config(kNumVfs) & 0xFFFF, 2u);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 0, 0), HWL_SUCCESS);
}

// The configuration copy is the enable's only block: it is given back, and
// without it nothing is written.
TEST_F(Lan10gVf, EnableWithoutMemoryWritesNothing) {
  OpenPf(kVelnik);
  const std::size_t blocks = machine_.allocations.live.size();
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), HWL_SUCCESS);
  EXPECT_EQ(machine_.allocations.live.size(), blocks);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 0), HWL_SUCCESS);
  EXPECT_EQ(machine_.allocations.live.size(), blocks);

  const std::uint32_t control = Config(kControl), num_vfs = Config(kNumVfs);
  nic_->SetLogging(true);
  nic_->registers.log.clear();
  machine_.allocations.fail_nth = 1;
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), status::kResourceAllocationFailed);
  machine_.allocations.fail_nth = 0;
  EXPECT_TRUE(nic_->registers.log.entries().empty());
  EXPECT_EQ(Config(kControl), control);
  EXPECT_EQ(Config(kNumVfs), num_vfs);
  EXPECT_EQ(context_->EnabledVfCount, 0u);
}

// Without the configuration window the capability cannot be read: enabling
// says so and writes nothing, rather than act on a blank copy.
TEST_F(Lan10gVf, EnableWithoutTheCapabilityWritesNothing) {
  OpenPf(kVelnik, 4, false);
  const std::uint32_t control = Config(kControl), num_vfs = Config(kNumVfs);
  nic_->SetLogging(true);
  nic_->registers.log.clear();
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), status::kAcpiBiosTableWasNotFound);
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 2, 0), status::kAcpiBiosTableWasNotFound);
  EXPECT_TRUE(nic_->registers.log.entries().empty());
  EXPECT_EQ(Config(kControl), control);
  EXPECT_EQ(Config(kNumVfs), num_vfs);
  EXPECT_EQ(nic_->sriov_vf(0), nullptr);
}

TEST_F(Lan10gVf, SupportedVfsFromTheCapability) {
  OpenPf(kTessal, 7);
  EXPECT_EQ(Config(kTotalVfs) >> 16, 7u);
  EXPECT_EQ(HwlGetNumOfSupportedVfs(adapter_), 7u);
}

// The hooks over each generation of parent: velnik and tessal VFs get their
// device IDs, and the module's device test takes them; dorran and orvik
// parents are refused with the trace.
TEST_F(Lan10gVf, RecordsByParentGeneration) {
  const struct {
    std::uint16_t parent;
    std::uint16_t vf_device;  // 0: refused
  } kCases[] = {{kVelnik, kVelnikVf}, {kTessal, kTessalVf}, {kOrvik, 0}, {kDorran, 0}};
  test::AddConfigurationWindow(machine_);
  HwlSetDebugMask(LAN10G_TRACE_INIT);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.parent);
    Fit(c.parent, [](sim::Lan10g& nic) {
      if (nic.personality != sim::Lan10gPersonality::kDorran) nic.UseSriov(2);
    });
    if (nic_->sriov() != nullptr) {
      machine_.pci().ConfigWrite(Key(), kVfBar0, kVfBase + 0x1000000 * bus_, 4);
      nic_->location = Key();
      nic_->Placed(machine_);
    }
    Open();
    HWL_DEVICE_LOCATION vf{};
    if (c.parent != kDorran) {
      ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), HWL_SUCCESS);
      const std::vector<HWL_DEVICE_LOCATION> locations = List();
      ASSERT_EQ(locations.size(), 2u);
      vf = locations[1];
    } else {
      vf.packed = (adapter_->Location.packed & ~0xFF00u) | RoutingOf(1) << 8;
      std::memcpy(reinterpret_cast<std::uint8_t*>(&vf) + LAN10G_VF_SLOT_NUMBER_OFFSET, &adapter_->Location.packed, 4);
      reinterpret_cast<std::uint8_t*>(&vf)[HWL_LOCATION_VF_MODULE_OFFSET] = 3;
      reinterpret_cast<std::uint8_t*>(&vf)[HWL_LOCATION_VF_FLAG_OFFSET] = 1;
      vf.marker = HWL_OS_LOCATION_MARKER;
    }
    (void)TakeTrace();
    HWL_DEVICE device{};
    const HWL_STATUS status = HwlGetDeviceInformation(vf, &device);
    if (c.vf_device != 0) {
      EXPECT_EQ(status, HWL_SUCCESS);
      EXPECT_EQ(device.device_id, c.vf_device);
      EXPECT_TRUE(HwlIsDeviceSupported(&vf));
    } else {
      EXPECT_EQ(status, status::kInvalidPciSlot);
      EXPECT_FALSE(HwlIsDeviceValid(&device));
      char expected[80];
      std::snprintf(expected, sizeof(expected), "Couldn't find a matching MAC type for the parent device: 0x%04x",
                    c.parent);
      const std::vector<std::string> trace = TakeTrace();
      EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                              [&](const std::string& line) { return line.find(expected) != std::string::npos; }))
          << expected;
      EXPECT_FALSE(HwlIsDeviceSupported(&vf));
    }
    if (c.parent != kDorran) {
      ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 0), HWL_SUCCESS);
    }
  }
}

// Locations that are no enabled VF of the parent: each answers a clear
// status, leaves no valid record and holds nothing.
TEST_F(Lan10gVf, LocationsOfNoVf) {
  OpenPf(kVelnik);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  const HWL_DEVICE_LOCATION good = List().at(1);
  auto with_routing = [&](std::uint32_t routing) {
    HWL_DEVICE_LOCATION l = good;
    l.packed = (l.packed & ~0x7F00u) | routing << 8;
    return l;
  };
  auto with_slot = [&](std::uint32_t slot) {
    HWL_DEVICE_LOCATION l = good;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&l) + LAN10G_VF_SLOT_NUMBER_OFFSET, &slot, 4);
    return l;
  };
  HWL_DEVICE_LOCATION unmarked = good, unflagged = good;
  unmarked.marker = 0;
  reinterpret_cast<std::uint8_t*>(&unflagged)[HWL_LOCATION_VF_FLAG_OFFSET] = 0;
  const struct {
    const char* name;
    HWL_DEVICE_LOCATION location;
    HWL_STATUS status;
  } kCases[] = {
      {"no marker", unmarked, status::kInvalidPciSlot},
      {"no VF flag", unflagged, status::kInvalidPciSlot},
      {"past the VFs on", with_routing(RoutingOf(4)), status::kInvalidPciSlot},
      {"below the first slot code", with_routing(2), status::kInvalidPciSlot},
      {"between two VFs", with_routing(RoutingOf(1) + 1), status::kInvalidPciSlot},
      {"a slot number nothing has", with_slot(0x00FE), HWL_INVALID_PARAMETER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HWL_DEVICE device{};
    EXPECT_EQ(_HwlLan10gVirtGetDeviceInfoFromSlot(c.location, &device), c.status);
    EXPECT_FALSE(HwlIsDeviceValid(&device));
  }
  EXPECT_FALSE(_HwlLan10gIsVirtualFunction(nullptr));
  EXPECT_FALSE(_HwlLan10gIsVirtualFunction(&unmarked));
  EXPECT_FALSE(_HwlLan10gIsVirtualFunction(&unflagged));
  EXPECT_EQ(_HwlLan10gVirtGetDeviceInfoFromSlot(good, nullptr), HWL_INVALID_PARAMETER);

  // Each scratch block failing in turn: no record, nothing held.
  for (int nth = 1; nth <= 2; ++nth) {
    HWL_DEVICE device{};
    machine_.allocations.fail_nth = nth;
    EXPECT_EQ(_HwlLan10gVirtGetDeviceInfoFromSlot(good, &device), status::kResourceAllocationFailed) << nth;
    machine_.allocations.fail_nth = 0;
    EXPECT_FALSE(HwlIsDeviceValid(&device));
  }

  // VF memory never assigned: there are no windows for a record to name.
  machine_.pci().ConfigWrite(Key(), kVfBar0, 0, 4);
  HWL_DEVICE device{};
  EXPECT_EQ(HwlGetDeviceInformation(good, &device), status::kInvalidPciSlot);
  machine_.pci().ConfigWrite(Key(), kVfBar0, kVfBase, 4);
  EXPECT_EQ(HwlGetDeviceInformation(good, &device), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 0), HWL_SUCCESS);
}

// The parent's side of the mailbox, against scripted VF software: a send
// reaches the VF's words; a reply from VF 20 is found in the second cause
// register; VF 4's acknowledgement is no message from VF 20.
TEST_F(Lan10gVf, MailboxSendAndReceive) {
  OpenPf(kVelnik);
  gLan10gModulePolls.PfMailboxReceive = 4;
  sim::MailboxVfResponder& vfs = nic_->UseVfResponder();
  vfs.script = {.vfs = {3, 4, 20},
                .answers = {{.kind = 0x10, .answer = sim::MailboxVfAnswer::kReply, .reply = {0x80000010, 42, 43}},
                            {.kind = 0x11, .answer = sim::MailboxVfAnswer::kAck}}};

  std::uint32_t hello[4] = {3u | 3u << 16, 0x10, 0xCAFE, 0xBEEF};
  ASSERT_EQ(HwlSendMailboxMessage(adapter_, hello), HWL_SUCCESS);
  Wait(1);
  ASSERT_EQ(vfs.taken().size(), 1u);
  EXPECT_EQ(vfs.taken()[0].vf, 3u);
  EXPECT_EQ(vfs.taken()[0].words[2], 0xBEEFu);

  std::uint32_t reply[1 + 16] = {3u | 3u << 16};
  ASSERT_EQ(HwlReceiveMailboxMessage(adapter_, reply), HWL_SUCCESS);
  EXPECT_EQ(reply[1], 0x80000010u);
  EXPECT_EQ(reply[3], 43u);
  EXPECT_EQ(reply[4], 0u) << "three words asked";

  hello[0] = 20u | 3u << 16;
  ASSERT_EQ(HwlSendMailboxMessage(adapter_, hello), HWL_SUCCESS);
  std::uint32_t from20[1 + 2] = {20u | 2u << 16};
  ASSERT_EQ(HwlReceiveMailboxMessage(adapter_, from20), HWL_SUCCESS);
  EXPECT_EQ(from20[1], 0x80000010u);
  EXPECT_EQ(from20[2], 42u);

  // VF 4 only acknowledges: its bit sits where a message of VF 20's once
  // was looked for.
  std::uint32_t ping[2] = {4u | 1u << 16, 0x11};
  ASSERT_EQ(HwlSendMailboxMessage(adapter_, ping), HWL_SUCCESS);
  Wait(1);
  ASSERT_NE(nic_->mailbox->InterruptCause(0) & (1u << 20), 0u);
  from20[1] = 0xDEAD;
  EXPECT_EQ(HwlReceiveMailboxMessage(adapter_, from20), status::kTimeoutError);
  EXPECT_EQ(from20[1], 0xDEADu);
}

// Silence answers "Timeout Error" after 1000 looks 5 ms apart (the full
// wait, once).
TEST_F(Lan10gVf, MailboxSilence) {
  OpenPf(kVelnik);
  std::uint32_t message[1 + 4] = {5u | 4u << 16};
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlReceiveMailboxMessage(adapter_, message), status::kTimeoutError);
  const std::uint64_t waited = (machine_.clock.Now() - before) / sim::kMillisecond;
  EXPECT_GE(waited, 999u * 5);
  EXPECT_LT(waited, 1000u * 5) << "no wait after the last look";
  EXPECT_EQ(message[1], 0u);
}

// Records the mailbox cannot carry, and a parent without its mailbox: a
// clear status, no access, the VF's message left unread.
TEST_F(Lan10gVf, MailboxRecordsItCannotCarry) {
  OpenPf(kVelnik);
  gLan10gModulePolls.PfMailboxReceive = 2;
  std::array<std::uint32_t, 1 + 20> buffer{};
  const struct {
    const char* name;
    std::uint32_t header;
  } kCases[] = {{"VF 64", 64u | 1u << 16}, {"VF 0xFFFF", 0xFFFFu | 1u << 16}, {"17 words", 1u | 17u << 16}};
  nic_->SetLogging(true);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    nic_->registers.log.clear();
    buffer.fill(0x5A5A5A5A);
    buffer[0] = c.header;
    EXPECT_EQ(HwlSendMailboxMessage(adapter_, buffer.data()), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlReceiveMailboxMessage(adapter_, buffer.data()), HWL_INVALID_PARAMETER);
    EXPECT_TRUE(nic_->registers.log.entries().empty());
    EXPECT_TRUE(std::all_of(buffer.begin() + 1, buffer.end(), [](std::uint32_t w) { return w == 0x5A5A5A5A; }));
  }
  EXPECT_EQ(HwlSendMailboxMessage(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReceiveMailboxMessage(adapter_, nullptr), HWL_INVALID_PARAMETER);

  // VF 2 sends; the parent's mailbox is not set up.
  sim::MailboxVfResponder& vfs = nic_->UseVfResponder();
  vfs.Send(2, {0x77, 1});
  Wait(1);
  ASSERT_NE(nic_->mailbox->InterruptCause(0) & 0x4, 0u);
  const lan10g_mbx_part kept = hw_->mbx;
  hw_->mbx = {};
  std::uint32_t message[1 + 2] = {2u | 2u << 16};
  EXPECT_EQ(HwlReceiveMailboxMessage(adapter_, message), status::kTimeoutError);
  EXPECT_EQ(message[1], 0u);
  EXPECT_NE(nic_->mailbox->InterruptCause(0) & 0x4, 0u) << "the message is still pending";
  EXPECT_EQ(nic_->mailbox->PfControl(2) & sim::mailbox::kPfAck, 0u) << "not acknowledged";
  hw_->mbx = kept;
  ASSERT_EQ(HwlReceiveMailboxMessage(adapter_, message), HWL_SUCCESS);
  EXPECT_EQ(message[1], 0x77u);
  EXPECT_EQ(message[2], 1u);
}

}  // namespace
}  // namespace lan10g_test
