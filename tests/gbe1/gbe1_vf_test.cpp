// Virtual functions seen from the physical function: enabling them, their
// locations, their device records and the index a location encodes.
#include <cstring>

#include "adapters/module0/gbe1_i_registers.h"
#include "adapters/module0/gbe1_virt.h"
#include "hwl_adapter_i.h"
#include "hwl_device.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kVfBase = 0xE0000000;

class Gbe1Vf : public Gbe1Test {
 protected:
  // A PF of `device_id` whose function has the platform's SR-IOV capability
  // at 0x160 (15 VFs, first offset 0x80, stride 2, system page size 1) and
  // the space its VFs take in BAR 1, at kVfBase.
  void FitPf(std::uint16_t device_id) {
    Fit(device_id, [](sim::Lan1g& nic) { nic.UseSriov(15, 1); });
    machine_.pci().ConfigWrite(Key(), 0x14, kVfBase, 4);
    nic_->location = Key();
    nic_->Placed(machine_);
  }
};

HWL_DEVICE_LOCATION VfLocation(std::uint32_t parent, std::uint32_t device_field) {
  HWL_DEVICE_LOCATION location{};
  location.packed = (parent & ~0xFF00u) | (device_field << 8);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&location) + GBE1_VF_PARENT_OFFSET, &parent, 4);
  reinterpret_cast<std::uint8_t*>(&location)[HWL_LOCATION_VF_FLAG_OFFSET] = 1;
  location.marker = HWL_OS_LOCATION_MARKER;
  return location;
}

TEST_F(Gbe1Vf, IndexAndVfTest) {
  for (std::uint32_t n = 0; n < 15; ++n) EXPECT_EQ(_HwlGbe1GetVfIndex((16 + 2 * n) << 8), static_cast<int>(n));
  EXPECT_LT(_HwlGbe1GetVfIndex(0), 0);  // a word below the first offset decodes to no VF

  HWL_DEVICE_LOCATION location = VfLocation(0x0100, 16);
  EXPECT_TRUE(_HwlGbe1IsVirtualFunction(&location));
  location.marker = 0;
  EXPECT_FALSE(_HwlGbe1IsVirtualFunction(&location));  // no marker: not a VF, whatever the flag
  EXPECT_FALSE(_HwlGbe1IsVirtualFunction(nullptr));

  HWL_DEVICE device{};
  device.vendor_id = 0x7A1C;
  device.device_id = DeviceIdOfCode(62);
  EXPECT_TRUE(_HwlGbe1IsLaterServerMac(&device));
  device.device_id = DeviceIdOfCode(60);
  EXPECT_FALSE(_HwlGbe1IsLaterServerMac(&device));
}

TEST_F(Gbe1Vf, EnableListAndDescribe) {
  FitPf(DeviceIdOfCode(62));
  Open();
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x170) & 0xF, 4u);
  EXPECT_EQ(function_->Dword(0x168) & 0x19, 0x19u);
  EXPECT_EQ(function_->Dword(0x184), kVfBase);
  EXPECT_EQ(function_->Dword(0x190), kVfBase + 4 * 0x4000);  // page size 1: 0x4000 windows
  EXPECT_EQ(function_->Dword(0x14), 0u);
  EXPECT_EQ(Register(0x5818) & 0x3, 0x3u);
  EXPECT_EQ(Register(0x5B00) & 0x1, 0x1u);
  EXPECT_NE(Register(0x0018) & 0x4000, 0u);
  for (std::uint32_t entry = 0; entry < 16; ++entry) {
    EXPECT_NE(Register(0x5404 + 8 * entry) & (1u << (18 + entry % 8)), 0u) << entry;
  }

  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetVirtualDeviceLocations(adapter_, nullptr, &count), HWL_NOT_ENOUGH_SPACE);
  ASSERT_EQ(count, 4u);
  HWL_DEVICE_LOCATION locations[4] = {};
  ASSERT_EQ(HwlGetVirtualDeviceLocations(adapter_, locations, &count), HWL_SUCCESS);
  for (std::uint32_t n = 0; n < 4; ++n) {
    EXPECT_EQ((locations[n].packed >> 8) & 0x7F, 16 + 2 * n);
    EXPECT_EQ(_HwlGbe1GetVfIndex(locations[n].packed), static_cast<int>(n));
    EXPECT_TRUE(_HwlGbe1IsVirtualFunction(&locations[n]));
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(locations[n], &device), HWL_SUCCESS) << n;
    EXPECT_EQ(device.device_id, 0x1200);
    EXPECT_EQ(device.base_class, 2u);
    ASSERT_EQ(device.resource_count, 2u);
    EXPECT_EQ(device.resources[0].address, kVfBase + n * 0x4000ull);
    EXPECT_EQ(device.resources[1].address, kVfBase + 4 * 0x4000ull + 2 * n * 0x4000ull);
  }

  // A location decoding past the enabled VFs would place windows outside the VF BAR.
  HWL_DEVICE device{};
  EXPECT_EQ(HwlGetDeviceInformation(VfLocation(adapter_->Location.packed, 16 + 2 * 4), &device),
            HWL_INVALID_PCI_SLOT);
  EXPECT_EQ(HwlGetDeviceInformation(VfLocation(adapter_->Location.packed, 2), &device), HWL_INVALID_PCI_SLOT);
  // Without the marker a location is no VF: a record for it would open as a
  // whole function, a PF's register window mapped over the VF windows.
  HWL_DEVICE_LOCATION unmarked = locations[0];
  unmarked.marker = 0;
  EXPECT_EQ(HwlGetDeviceInformation(unmarked, &device), HWL_INVALID_PCI_SLOT);
  // VF memory never assigned: no windows to describe, none placed over system memory.
  function_->SetDword(0x184, 0);
  EXPECT_EQ(HwlGetDeviceInformation(locations[1], &device), HWL_INVALID_PCI_SLOT);
  function_->SetDword(0x184, kVfBase);

  // The same count again: no configuration write, the registers again.
  function_->SetDword(0x14, 0x12300000);
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x5B00, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x184), kVfBase);
  EXPECT_EQ(Register(0x5B00) & 0x1, 0x1u);

  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x170) & 0xF, 0u);
  EXPECT_EQ(function_->Dword(0x168) & 0x1, 0u);
  EXPECT_EQ(function_->Dword(0x14), kVfBase);
}

// Enabling makes the VF functions where their locations say, each one's record
// names its windows, VF 1 opens behind its PF, and a VF window still
// mapped when the VFs go reads all ones.
TEST_F(Gbe1Vf, VfsOfThePlatformCapability) {
  FitPf(DeviceIdOfCode(62));
  Open();
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x14), 0u);
  HWL_DEVICE_LOCATION locations[4] = {};
  std::uint32_t count = 4;  // the array's room
  ASSERT_EQ(HwlGetVirtualDeviceLocations(adapter_, locations, &count), HWL_SUCCESS);
  ASSERT_EQ(count, 4u);
  for (std::uint32_t n = 0; n < 4; ++n) {
    const std::uint32_t key = sim::Pci::Key(bus_, 16 + 2 * n, 0);
    ASSERT_NE(nic_->sriov_vf(n), nullptr) << n;
    EXPECT_EQ(machine_.adapter<sim::Lan1gVf>(key), nic_->sriov_vf(n));
    HWL_DEVICE device{};
    ASSERT_EQ(HwlGetDeviceInformation(locations[n], &device), HWL_SUCCESS) << n;
    EXPECT_EQ(device.device_id, 0x1200);
    EXPECT_EQ(device.resources[0].address, kVfBase + n * 0x4000ull);
    EXPECT_EQ(device.resources[1].address, kVfBase + 4 * 0x4000ull + 2 * n * 0x4000ull);
    EXPECT_EQ(machine_.pci().ConfigRead(key, 0x10, 4), device.resources[0].address);
  }
  EXPECT_EQ(nic_->sriov_vf(4), nullptr);
  // A new count while they are on keeps their space (0x14 reads 0 then).
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 2, 1), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x184), kVfBase);
  EXPECT_EQ(nic_->sriov_vf(2), nullptr);
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(function_->Dword(0x184), kVfBase);
  EXPECT_EQ(function_->Dword(0x190), kVfBase + 4 * 0x4000);

  HwlAdapter* vf = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(locations[1], nullptr, &vf, 0), HWL_SUCCESS);
  nic_->sriov_vf(1)->Count(sim::lan1g_vf::kPacketsReceived, 5);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(vf, 0x0F10, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(vf->MsixWindowPhysical, kVfBase + 4 * 0x4000ull + 2 * 0x4000ull);

  // The VFs go while VF 1 is still open: its window reads all ones.
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(nic_->sriov_vf(1), nullptr);
  EXPECT_EQ(machine_.pci().Find(sim::Pci::Key(bus_, 18, 0)), nullptr);
  EXPECT_EQ(function_->Dword(0x14), kVfBase);
  EXPECT_EQ(HwlReadMacRegister32(vf, 0x0F10, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_EQ(HwlReleaseAdapter(vf), HWL_SUCCESS);
  Close();
  ExpectNothingHeld();
}

// The count field takes 1 to 15; anything else asks for one VF, and a
// count is written, never ORed into the field.
TEST_F(Gbe1Vf, CountWritten) {
  FitPf(DeviceIdOfCode(62));
  Open();
  for (const auto& [asked, stored] : {std::pair{0u, 1u}, {99u, 1u}, {2u, 2u}, {15u, 15u}}) {
    ASSERT_EQ(HwlEnableVirtualDevices(adapter_, asked, 1), HWL_SUCCESS) << asked;
    EXPECT_EQ(function_->Dword(0x170) & 0xF, stored) << asked;
  }
}

// The register window refuses entry 1's receive-address high word.
HWL_STATUS RefuseEntry1High(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (offset == 0x540C) return status::kInvalidMacRegister;
  return HwlGbe1ReadMacRegister32(adapter, offset, value);
}

// Each pool bit is set on its register read afresh: a failed read counts as
// 0, never as the register read before it (entry 0's address and pool bit).
TEST_F(Gbe1Vf, FailedReadBorrowsNoOtherRegister) {
  FitPf(DeviceIdOfCode(62));
  Open();
  ASSERT_EQ(adapter_->Operations.ReadMacRegister32, &HwlGbe1ReadMacRegister32);
  adapter_->Operations.ReadMacRegister32 = RefuseEntry1High;
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x540C), 1u << 19);
  for (const std::uint32_t entry : {0u, 2u, 9u}) {
    EXPECT_NE(Register(0x5404 + 8 * entry) & (1u << 31), 0u) << entry;  // its address still valid
    EXPECT_EQ(Register(0x5404 + 8 * entry) & 0x3FC0000u, 1u << (18 + entry % 8)) << entry;
  }
  EXPECT_EQ(Register(0x5B00) & 0x1, 0x1u);
  EXPECT_NE(Register(0x0018) & 0x4000, 0u);
}

TEST_F(Gbe1Vf, Faults) {
  Fit(DeviceIdOfCode(62));
  Open();
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), status::kTheAdapterDoesNotSupportThisFeature);  // no capability
  Close();
  // A NumVFs field that does not take the count: the VFs could not be had.
  FitPf(DeviceIdOfCode(62));
  function_->SetMasks(0x170, 4, 0);
  Open();
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), status::kResourceAllocationFailed);
  Close();
  // No room for the copy of the configuration space: nothing is written.
  FitPf(DeviceIdOfCode(62));
  Open();
  const std::uint32_t num_vfs = machine_.pci().ConfigRead(Key(), 0x170, 4);
  machine_.allocations.fail_nth = 1;
  EXPECT_EQ(HwlEnableVirtualDevices(adapter_, 4, 1), status::kResourceAllocationFailed);
  EXPECT_EQ(machine_.pci().ConfigRead(Key(), 0x170, 4), num_vfs);
}

TEST_F(Gbe1Vf, ParentNot62) {
  FitPf(DeviceIdOfCode(60));
  Open();
  HWL_DEVICE device{};
  EXPECT_EQ(HwlGetDeviceInformation(VfLocation(adapter_->Location.packed, 16), &device), HWL_INVALID_PCI_SLOT);
}

TEST_F(Gbe1Vf, PcieValues) {
  FitPf(DeviceIdOfCode(62));
  Open();
  ASSERT_EQ(HwlEnableVirtualDevices(adapter_, 3, 1), HWL_SUCCESS);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlGetPcieConfigValue(adapter_, &value), HWL_SUCCESS);
  EXPECT_EQ(value & 0xF, 3u);
  EXPECT_EQ(HwlGetNumOfSupportedVfs(adapter_), 1u);  // the 64 KB flash limit leaves room for one
}

}  // namespace
}  // namespace gbe1_test
