// Virtual functions seen from the physical function: switching them on and
// off, listing their locations, turning a location into a device record, the
// index a location encodes, and the mailbox and configuration values the
// physical function answers for them.
#include <cstring>

#include "gbe1_virt.h"
#include "gbe1_context.h"
#include "gbe1_flash.h"
#include "gbe1_i_mac_code.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_device.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_mbx.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kPciTrace = 0x400000;
constexpr HWL_DEBUG_MASK kVfFlashTrace = 0x100000;

// Byte offsets in the physical function's extended configuration space.
constexpr std::uint32_t kSecondBar = 0x14;
constexpr std::uint32_t kIovCapability = 0x160;
constexpr std::uint32_t kIovControl = 0x168;
constexpr std::uint32_t kTotalVfs = 0x16C;
constexpr std::uint32_t kNumVfs = 0x170;
constexpr std::uint32_t kOffsetStride = 0x174;
constexpr std::uint32_t kPageSize = 0x180;
constexpr std::uint32_t kVfBar0 = 0x184;
constexpr std::uint32_t kVfBar3 = 0x190;
constexpr std::uint32_t kIovCapabilityId = 0x0010;
constexpr std::uint32_t kMaxVfs = 15;
constexpr std::uint32_t kMinWindow = 0x4000;
constexpr std::uint32_t kConfigBytes = 4096;
constexpr std::uint32_t kReadBytes = 0x200;  // through VF BAR3

// The first device ID of the VF MAC type.
constexpr std::uint16_t kCalbrinVfDeviceId = 0x1000 | (lan1g_calbrin_vf << 4);

std::uint32_t Dword(const std::uint8_t* space, std::uint32_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, space + offset, 4);
  return value;
}

std::uint32_t WindowSize(std::uint32_t page_size) {
  const std::uint64_t size = static_cast<std::uint64_t>(page_size) << 12;
  if (size < kMinWindow) return kMinWindow;
  return size > 0x80000000ull ? 0x80000000u : static_cast<std::uint32_t>(size);
}

void MarkVfLocation(HWL_DEVICE_LOCATION* location, std::uint32_t parent) {
  _HwlMarkVirtualFunctionLocation(location, 0, parent);
}

std::uint32_t ParentWord(const HWL_DEVICE_LOCATION& location) { return _HwlVirtualFunctionParentSlot(location); }

bool VfFlag(const HWL_DEVICE_LOCATION& location) {
  return reinterpret_cast<const std::uint8_t*>(&location)[HWL_LOCATION_VF_FLAG_OFFSET] == 1;
}

}  // namespace

bool _HwlGbe1IsVirtualFunction(const HWL_DEVICE_LOCATION* location) {
  return location != nullptr && HwlIsOsDeviceLocation(location) && VfFlag(*location);
}

std::int32_t _HwlGbe1GetVfIndex(std::uint32_t packed) {
  const std::int32_t field = static_cast<std::int32_t>((packed >> 8) & 0x7F);
  return (field - 16) / 2;
}

bool _HwlGbe1IsLaterServerMac(const HWL_DEVICE* device) {
  if (device == nullptr) return false;
  lan1g_hw scratch{};
  scratch.device_id = device->device_id;
  scratch.revision_id = device->revision_id;
  scratch.vendor_id = device->vendor_id;
  scratch.subsystem_device_id = device->subsystem_id;
  scratch.subsystem_vendor_id = device->subsystem_vendor_id;
  if (lan1g_set_mac_type(&scratch) != 0) return false;
  return scratch.mac.type > lan1g_pellam;
}

HWL_STATUS _HwlGbe1EnableVirtualDevices(HwlAdapter* adapter, std::uint32_t count, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  auto* space = static_cast<std::uint8_t*>(HwlAllocateMemory(kConfigBytes, __FILE__, __LINE__));
  if (space == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  const HWL_DEVICE_LOCATION* pf = &adapter->Location;
  HWL_STATUS status = HwlReadPciExBytes(pf, 0, kConfigBytes, space);
  if (status != 0) {
    // Without the memory-mapped window, the dwords this needs one at a time.
    std::memset(space, 0, kConfigBytes);
    status = 0;
    for (std::uint32_t offset = 0; offset < kReadBytes && status == 0; offset += 4) {
      std::uint32_t value = 0;
      status = HwlReadPciExDword(pf, offset / 4, &value);
      std::memcpy(space + offset, &value, 4);
    }
  }
  const std::uint32_t header = Dword(space, kIovCapability);
  HwlDebugPrint(kPciTrace, "_HwlGbe1EnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n", header);
  if (status != 0 || (header & 0xFFFF) != kIovCapabilityId) {
    HwlFreeMemory(space, __FILE__, __LINE__);
    return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  }
  const std::uint32_t control = Dword(space, kIovControl);
  const std::uint32_t num_vfs = Dword(space, kNumVfs);
  // The count field holds 1 to 15; anything else asks for one.
  const std::uint32_t wanted = (count >= 1 && count <= kMaxVfs) ? count : 1;
  if (enable != 0) {
    if (wanted != (num_vfs & 0xF)) {
      const std::uint32_t window = WindowSize(Dword(space, kPageSize));
      // With VFs already on, dword 0x14 reads 0: the space has moved into VF BAR0.
      const std::uint32_t second = Dword(space, kSecondBar);
      const std::uint32_t base = second != 0 ? second : Dword(space, kVfBar0);
      // The count read back below judges what took.
      (void)HwlWritePciExDword(pf, kVfBar0 / 4, base);                        // judged below
      (void)HwlWritePciExDword(pf, kVfBar3 / 4, base + wanted * window);      // judged below
      (void)HwlWritePciExDword(pf, kSecondBar / 4, 0);                        // judged below
      (void)HwlWritePciExDword(pf, kNumVfs / 4, (num_vfs & ~0xFu) | wanted);  // judged below
      (void)HwlWritePciExDword(pf, kIovControl / 4, control | 0x18);          // judged below
      HwlDelayMilliseconds(5);
      status = HwlWritePciExDword(pf, kIovControl / 4, control | 0x19);
      std::uint32_t now = 0;
      if (status == 0) status = HwlReadPciExDword(pf, kNumVfs / 4, &now);
      if (status != 0 || (now & 0xF) != wanted) {
        HwlFreeMemory(space, __FILE__, __LINE__);
        return HwlStatus(kHwlResourceAllocationFailed);
      }
    }
    // Each register is read afresh: a failed read counts as 0, never as the
    // register read before it.
    ModifyMac(adapter, 0x05818, 0x7, 0x3);
    std::uint8_t mac[6] = {};
    (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address leaves zeros
    for (std::uint32_t entry = 0; entry < 16; ++entry) {
      const std::uint32_t vf = entry % 8;
      std::uint8_t address[6] = {};
      std::memcpy(address, mac, 6);
      (void)_HwlDeriveVfMacAddress(mac, vf, address);       // always 0 for VFs 0 to 7
      (void)HwlSetReceiveAddress(adapter, address, entry);  // the pool bit below is set either way
      SetMacBits(adapter, 0x05404 + 8 * entry, 1u << (18 + vf));
    }
    SetMacBits(adapter, 0x05B00, 0x1);
    SetMacBits(adapter, 0x00018, 0x4000);
  } else {
    // Turning the VFs off answers 0 whatever took.
    (void)HwlWritePciExDword(pf, kIovControl / 4, control & ~0x1u);       // best effort
    (void)HwlWritePciExDword(pf, kNumVfs / 4, num_vfs & ~0xFu);           // best effort
    (void)HwlWritePciExDword(pf, kSecondBar / 4, Dword(space, kVfBar0));  // best effort
  }
  HwlFreeMemory(space, __FILE__, __LINE__);
  return 0;
}

HWL_STATUS HwlGbe1GetVirtualDeviceLocations(HwlAdapter* adapter, HWL_DEVICE_LOCATION* locations,
                                            std::uint32_t* count) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return 1;
  const HWL_DEVICE_LOCATION* pf = &adapter->Location;
  std::uint32_t num_vfs = 0;
  HWL_STATUS status = HwlReadPciExDword(pf, kNumVfs / 4, &num_vfs);
  if (status != 0) return status;
  // The count comes in as the array's capacity and goes out as the number of
  // locations; an array too small for them all gets none.
  const std::uint32_t capacity = *count;
  *count = num_vfs & 0xF;
  if (locations == nullptr || capacity < *count) return HwlStatus(kHwlNotEnoughSpace);
  const std::uint32_t parent = pf->packed;
  for (std::uint32_t n = 0; n < *count; ++n) {
    std::uint32_t routing = 0;
    status = HwlReadPciExDword(pf, kOffsetStride / 4, &routing);
    if (status != 0) return status;
    const std::uint32_t field = ((routing & 0xFFFF) / 8 + n * (routing >> 16)) & 0x7F;
    const std::uint32_t function_low = (parent >> 13) & 1;
    locations[n].packed = (parent & ~0xFF00u) | (field << 8) | (function_low << 15);
    MarkVfLocation(&locations[n], parent);
  }
  return 0;
}

HWL_STATUS _HwlGbe1VirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
  if (device == nullptr) return 1;
  auto* pf_device = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
  auto* ids = static_cast<PCI_DEVICE*>(HwlAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
  auto* scratch = static_cast<lan1g_hw*>(HwlAllocateMemory(sizeof(lan1g_hw), __FILE__, __LINE__));
  HWL_STATUS status = HwlStatus(kHwlInvalidPciSlot);
  HWL_DEVICE_LOCATION pf{};
  if (pf_device == nullptr || ids == nullptr || scratch == nullptr) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else if (_HwlGbe1IsVirtualFunction(&location)) {
    // Without the marker the open would take the location for a whole
    // function and map a PF's register window over the VF windows.
    std::memset(device, 0, sizeof(*device));
    status = HwlGetDeviceLocationFromPciExpressSlot(ParentWord(location), &pf);
    if (status != 0) {
      HwlDebugPrint(kPciTrace, "HwlGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    } else if ((status = HwlGetDeviceInformation(pf, pf_device)) != 0) {
      HwlDebugPrint(kPciTrace, "HwlGetDeviceInformation for parent device failed 0x%08x\n", status);
    } else {
      std::memset(scratch, 0, sizeof(*scratch));
      std::memset(ids, 0, sizeof(*ids));
      (void)HwlGetPciDevice(pf_device, ids);  // a record with no IDs matches no VF below
      const std::int32_t index = _HwlGbe1GetVfIndex(location.packed);
      std::uint32_t num_vfs = 0;
      status = HwlStatus(kHwlInvalidPciSlot);
      if (!Gbe1HostsVirtualFunctions(_HwlGbe1GetMacIdFromPci(ids, scratch))) {
        HwlDebugPrint(kPciTrace, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                      pf_device->device_id);
      } else if (HwlReadPciExDword(&pf, kNumVfs / 4, &num_vfs) == 0 && index >= 0 &&
                 static_cast<std::uint32_t>(index) < (num_vfs & 0xF)) {
        // An index the enabled VFs do not cover would place windows outside the VF BAR.
        std::uint32_t page = 0, bar0 = 0, bar3 = 0;
        status = HwlReadPciExDword(&pf, kPageSize / 4, &page);
        if (status == 0) status = HwlReadPciExDword(&pf, kVfBar0 / 4, &bar0);
        if (status == 0) status = HwlReadPciExDword(&pf, kVfBar3 / 4, &bar3);
        // VFs whose memory was never assigned have no windows: from address 0
        // up they would be system memory.
        if (status == 0 && (bar0 & ~0xFu) == 0) status = HwlStatus(kHwlInvalidPciSlot);
        if (status == 0) {
          const std::uint64_t window = WindowSize(page);
          device->marker = HWL_DEVICE_MARKER;
          device->vendor_id = pf_device->vendor_id;
          device->subsystem_vendor_id = pf_device->subsystem_vendor_id;
          device->subsystem_id = pf_device->subsystem_id;
          device->revision_id = pf_device->revision_id;
          device->sub_class = pf_device->sub_class;
          device->device_id = kCalbrinVfDeviceId;
          device->base_class = 2;
          device->resource_count = 2;
          device->resources[0] = {HWL_RESOURCE_MEMORY, (bar0 & ~7u) + static_cast<std::uint64_t>(index) * window};
          device->resources[1] = {HWL_RESOURCE_MEMORY,
                                  (bar3 & ~7u) + 2 * static_cast<std::uint64_t>(index) * window};
          device->location = location;
          device->resources_from_allocation = 0;
        }
      }
    }
  }
  HwlFreeMemory(scratch, __FILE__, __LINE__);
  HwlFreeMemory(ids, __FILE__, __LINE__);
  HwlFreeMemory(pf_device, __FILE__, __LINE__);
  return status;
}

HWL_STATUS HwlGbe1SendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return 1;
  const std::uint16_t vf = static_cast<std::uint16_t>(message[0] & 0xFFFF);
  const std::uint16_t words = static_cast<std::uint16_t>(message[0] >> 16);
  return lan1g_write_mbx(Gbe1Hw(adapter), message + 1, words, vf) != 0 ? HwlStatus(kHwlTimeoutError) : 0;
}

HWL_STATUS HwlGbe1ReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return 1;
  const std::uint16_t vf = static_cast<std::uint16_t>(message[0] & 0xFFFF);
  const std::uint16_t words = static_cast<std::uint16_t>(message[0] >> 16);
  // An adapter opened without its mailbox set up would read nothing and
  // still acknowledge the message: the message would be lost.
  if (Gbe1Hw(adapter)->mbx.size == 0) return HwlStatus(kHwlTimeoutError);
  const std::uint32_t bit = 1u << (vf & 31);
  for (std::uint32_t attempt = 0; attempt < gGbe1Polls.PfMailboxReceive; ++attempt) {
    if ((ReadMac(adapter, 0x0C80) & bit) != 0) {
      return lan1g_read_mbx(Gbe1Hw(adapter), message + 1, words, vf) == 0 ? 0 : HwlStatus(kHwlTimeoutError);
    }
    HwlDelayMilliseconds(1);
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS HwlGbe1GetPcieConfigValue(HwlAdapter* adapter, std::uint32_t* value) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!Gbe1HostsVirtualFunctions(Gbe1MacCode(adapter)) || value == nullptr) return 1;
  return HwlReadPciExDword(&adapter->Location, kNumVfs / 4, value);
}

std::uint32_t _HwlGbe1GetNumOfSupportedVfs(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (!Gbe1HostsVirtualFunctions(Gbe1MacCode(adapter))) return 0;
  std::uint32_t total = 0;
  if (HwlReadPciExDword(&adapter->Location, kTotalVfs / 4, &total) != 0) return 0;
  total >>= 16;
  std::uint32_t flash = _HwlGbe1GetFlashSizeFromEeprom(adapter) >> 16;
  if (flash < 1) {
    flash = 0;
    HwlDebugPrint(kVfFlashTrace, " _HwlGbe1GetNumOfSupportedVfs: Flash did not have any memory for VFs.");
  }
  return total < flash ? total : flash;
}
