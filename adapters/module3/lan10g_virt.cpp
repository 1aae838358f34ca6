// Virtual functions seen from the physical function: switching them on and
// off, listing their locations, turning a location into a device record,
// and the mailbox and the VF count the physical function answers for them.
#include "lan10g_virt.h"

#include <algorithm>
#include <cstring>

#include "hwl_defaults.h"
#include "hwl_device.h"
#include "hwl_status.h"
#include "lan10g_common.h"
#include "lan10g_context.h"
#include "lan10g_device_ids.h"
#include "lan10g_i_open.h"
#include "lan10g_i_polls.h"
#include "lan10g_mbx.h"

namespace {

// Byte offsets of the SR-IOV capability in the parent's extended
// configuration space.
constexpr std::uint32_t kIovControl = 0x168;    // bit 0 VF enable, bit 3 VF memory space
constexpr std::uint32_t kTotalVfs = 0x16C;      // total VFs in the upper half
constexpr std::uint32_t kNumVfs = 0x170;        // the VFs asked for in the lower half
constexpr std::uint32_t kOffsetStride = 0x174;  // offset of VF 0 (low half), VF stride (high half)
constexpr std::uint32_t kVfBar0 = 0x184;
constexpr std::uint32_t kVfEnable = 0x1;
constexpr std::uint32_t kVfMemory = 0x8;
constexpr std::uint32_t kNumVfsField = 0xFFFF;
constexpr std::uint32_t kConfigBytes = 4096;
constexpr std::uint32_t kMaxVfs = LAN10G_MAX_VFS;
constexpr std::uint32_t kConfigSettleMilliseconds = 5;

// Registers of the parent that enabling and disabling touch.
constexpr std::uint32_t kMultipleQueueControl = 0x05818;
constexpr std::uint32_t kVirtualizationBits = 0x0000000A;  // bits 1 and 3
constexpr std::uint32_t kIndirectAddress = 0x11088;
constexpr std::uint32_t kIndirectData = 0x1108C;
constexpr std::uint32_t kIndirectSelect = 0x80000004;
constexpr std::uint32_t kIndirectEnable = 0x4;
constexpr std::uint32_t kCompletionControl = 0x11000;
constexpr std::uint32_t kCompletionBits = 0x3;
constexpr std::uint32_t kPcieControlBits = 0x04C4B402;
constexpr std::uint32_t kPcieControlKeep = 0xFB3B4BFC;
constexpr std::uint32_t kInterruptMode = 0x00898;
constexpr std::uint32_t kInterruptModeField = 0xC000;
constexpr std::uint32_t kInterruptModeVirtual = 0x8000;
constexpr std::uint32_t kTransmitSwitch = 0x051B0;
constexpr std::uint32_t kTransmitArbiter = 0x04900;
constexpr std::uint32_t kArbiterHold = 0x40;
constexpr std::uint32_t kTransmitClasses = 0x08120;
constexpr std::uint32_t kTransmitClassField = 0xF;
constexpr std::uint32_t kTransmitClassVirtual = 0xA;
constexpr std::uint32_t kTransmitClassVirtualBit = 0x2;

constexpr HWL_DEBUG_MASK kVfTrace = LAN10G_TRACE_INIT;
constexpr std::uint16_t kVfKind = 3;  // this module's VFs

std::uint32_t Dword(const std::uint8_t* space, std::uint32_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, space + offset, 4);
  return value;
}

// Register writes of the parent are not checked: the module never looks at them.
void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);
}
void Modify(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t clear, std::uint32_t set) {
  Write(adapter, offset, (HwlReadRegister32(adapter, offset) & ~clear) | set);
}

// The first device ID the table gives a MAC type.
constexpr std::uint16_t FirstDeviceId(lan10g_mac_type type) {
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.type == type) return entry.device_id;
  }
  return 0;
}
constexpr std::uint16_t kVelnikVfDeviceId = FirstDeviceId(lan10g_mac_velnik_vf);
constexpr std::uint16_t kTessalVfDeviceId = FirstDeviceId(lan10g_mac_tessal_vf);
static_assert(kVelnikVfDeviceId != 0 && kTessalVfDeviceId != 0);

// VF q's routing value from the parent's offset-and-stride dword.
std::uint32_t Routing(std::uint32_t offset_stride, std::uint32_t q) {
  return ((offset_stride & 0xFFFF) / 8 + q * (offset_stride >> 16)) & 0x7F;
}

void Enable(HwlAdapter* adapter, std::uint32_t count, std::uint32_t control, std::uint32_t num_vfs) {
  const HWL_DEVICE_LOCATION* pf = &adapter->Location;
  if ((control & kVfEnable) == 0) {
    // The whole count field: one left from an earlier, larger count would add to this one.
    (void)HwlWritePciExDword(pf, kNumVfs / 4, (num_vfs & ~kNumVfsField) | count);  // the VFs made tell
    HwlDelayMilliseconds(kConfigSettleMilliseconds);
    (void)HwlWritePciExDword(pf, kIovControl / 4, control | kVfMemory);
    HwlDelayMilliseconds(kConfigSettleMilliseconds);
    (void)HwlWritePciExDword(pf, kIovControl / 4, control | kVfMemory | kVfEnable);
  } else {
    // VFs that are on stay as they are: a new count would remake them and
    // their windows under whoever uses them.
    count = std::min(num_vfs & kNumVfsField, kMaxVfs);
  }

  const std::uint32_t queues = HwlReadRegister32(adapter, kMultipleQueueControl);
  if ((queues & kVirtualizationBits) != kVirtualizationBits) {
    Write(adapter, kMultipleQueueControl, queues | kVirtualizationBits);
    std::uint8_t mac[6] = {};
    (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address leaves zeros
    Modify(adapter, LAN10G_MPSAR_LO(0), 0, 0x1);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t address[6] = {};
      (void)_HwlDeriveVfMacAddress(mac, i + 1, address);  // indices up to 64 always derive
      (void)HwlSetReceiveAddress(adapter, address, i + 1);  // the pool below is set either way
      // The entry is VF i's pool's alone; pools 32-63 have its upper word.
      if (i < 32) {
        Write(adapter, LAN10G_MPSAR_LO(i + 1), 1u << i);
      } else {
        Write(adapter, LAN10G_MPSAR_LO(i + 1), 0);
        Write(adapter, LAN10G_MPSAR_HI(i + 1), 1u << (i - 32));
      }
      Write(adapter, kIndirectAddress, (i << 16) | kIndirectSelect);
      Modify(adapter, kIndirectData, 0, kIndirectEnable);
    }
  }
  Modify(adapter, kCompletionControl, 0, kCompletionBits);
  Modify(adapter, LAN10G_GCR_EXT, 0, kPcieControlBits);
  Modify(adapter, kInterruptMode, kInterruptModeField, kInterruptModeVirtual);
  Modify(adapter, kTransmitSwitch, 0, 0x1);
  const std::uint32_t arbiter = HwlReadRegister32(adapter, kTransmitArbiter);
  Write(adapter, kTransmitArbiter, arbiter | kArbiterHold);
  Write(adapter, kTransmitClasses,
        (HwlReadRegister32(adapter, kTransmitClasses) & kTransmitClassField) | kTransmitClassVirtual);
  Write(adapter, kTransmitArbiter, arbiter);
  Lan10gContext(adapter)->EnabledVfCount = count;
}

void Disable(HwlAdapter* adapter, std::uint32_t control, std::uint32_t num_vfs) {
  const HWL_DEVICE_LOCATION* pf = &adapter->Location;
  Write(adapter, LAN10G_GCR_EXT, HwlReadRegister32(adapter, LAN10G_GCR_EXT) & kPcieControlKeep);
  Modify(adapter, kInterruptMode, kInterruptModeField, 0);
  Modify(adapter, kTransmitSwitch, 0x1, 0);
  Modify(adapter, kTransmitClasses, kTransmitClassVirtualBit, 0);
  // Turning the VFs off goes on whatever a write answers.
  (void)HwlWritePciExDword(pf, kIovControl / 4, control & ~(kVfEnable | kVfMemory));
  (void)HwlWritePciExDword(pf, kNumVfs / 4, num_vfs & ~kNumVfsField);
  Modify(adapter, kCompletionControl, kCompletionBits, 0);
  Lan10gContext(adapter)->EnabledVfCount = 0;
}

bool HasVfFlag(const HWL_DEVICE_LOCATION& location) {
  return reinterpret_cast<const std::uint8_t*>(&location)[HWL_LOCATION_VF_FLAG_OFFSET] == 1;
}

// Whether `location` is one of the VFs `pf` has on, with VF memory
// assigned: any other record would describe a function that is not there.
bool IsEnabledVf(const HWL_DEVICE_LOCATION& pf, const HWL_DEVICE_LOCATION& location) {
  std::uint32_t control = 0, num_vfs = 0, offset_stride = 0, bar = 0;
  if (HwlReadPciExDword(&pf, kIovControl / 4, &control) != HWL_SUCCESS ||
      HwlReadPciExDword(&pf, kNumVfs / 4, &num_vfs) != HWL_SUCCESS ||
      HwlReadPciExDword(&pf, kOffsetStride / 4, &offset_stride) != HWL_SUCCESS ||
      HwlReadPciExDword(&pf, kVfBar0 / 4, &bar) != HWL_SUCCESS) {
    return false;
  }
  const std::uint32_t on = (control & kVfEnable) != 0 ? num_vfs & kNumVfsField : 0;
  const std::uint32_t slot_code = Lan10gVfSlotCode(location.packed);
  if (slot_code < LAN10G_VF_SLOT_CODE_BASE) return false;
  const std::uint32_t vf = slot_code - LAN10G_VF_SLOT_CODE_BASE;
  // A routing value that only decodes to the VF would open it under another's name.
  return vf < on && Routing(offset_stride, vf) == ((location.packed >> 8) & 0x7F) && (bar & ~0xFu) != 0;
}

}  // namespace

std::uint32_t Lan10gVfSlotCode(std::uint32_t location_word) {
  const std::uint32_t routing = (location_word >> 8) & 0x7F;
  return routing < LAN10G_VF_SLOT_CODE_BASE ? 0 : (routing - LAN10G_VF_SLOT_CODE_BASE) / 2;
}

std::uint32_t Lan10gVfParentSlot(const HWL_DEVICE_LOCATION& location) {
  return _HwlVirtualFunctionParentSlot(location);
}

bool _HwlLan10gIsVirtualFunction(const HWL_DEVICE_LOCATION* location) {
  return location != nullptr && HwlIsOsDeviceLocation(location) && HasVfFlag(*location);
}

HWL_STATUS _HwlLan10gVirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION location, HWL_DEVICE* device) {
  if (device == nullptr) return HWL_INVALID_PARAMETER;
  auto* parent = static_cast<HWL_DEVICE*>(HwlAllocateMemory(sizeof(HWL_DEVICE), __FILE__, __LINE__));
  auto* image = static_cast<PCI_DEVICE*>(HwlAllocateMemory(sizeof(PCI_DEVICE), __FILE__, __LINE__));
  HWL_STATUS status = HwlStatus(kHwlInvalidPciSlot);
  HWL_DEVICE_LOCATION pf{};
  if (parent == nullptr || image == nullptr) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else if (_HwlLan10gIsVirtualFunction(&location)) {
    // Without the marker the location is no VF of ours, whatever its flag says.
    std::memset(device, 0, sizeof(*device));
    status = HwlGetDeviceLocationFromPciExpressSlot(Lan10gVfParentSlot(location), &pf);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kVfTrace, "HwlGetDeviceLocationFromPciExpressSlot failed 0x%08x\n", status);
    } else if ((status = HwlGetDeviceInformation(pf, parent)) != HWL_SUCCESS) {
      HwlDebugPrint(kVfTrace, "HwlGetDeviceInformation for parent device failed 0x%08x\n", status);
    } else {
      std::memset(image, 0, sizeof(*image));
      (void)HwlGetPciDevice(parent, image);  // a record with no IDs matches no MAC type below
      const std::uint32_t code = _HwlLan10gGetMacTypeFromPci(image);
      const std::uint16_t vf_device_id = Lan10gIsVelnik(code)   ? kVelnikVfDeviceId
                                         : Lan10gIsTessal(code) ? kTessalVfDeviceId
                                                                : 0;
      status = HwlStatus(kHwlInvalidPciSlot);
      if (vf_device_id == 0) {
        HwlDebugPrint(kVfTrace, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                      parent->device_id);
      } else if (IsEnabledVf(pf, location)) {
        device->marker = HWL_DEVICE_MARKER;
        device->vendor_id = parent->vendor_id;
        device->device_id = vf_device_id;
        device->subsystem_vendor_id = parent->subsystem_vendor_id;
        device->subsystem_id = parent->subsystem_id;
        device->revision_id = parent->revision_id;
        device->sub_class = parent->sub_class;
        device->base_class = 2;
        device->resource_count = 2;
        std::memcpy(device->resources, parent->resources, sizeof(device->resources));
        device->location = location;
        status = HWL_SUCCESS;
      }
    }
  }
  HwlFreeMemory(image, __FILE__, __LINE__);
  HwlFreeMemory(parent, __FILE__, __LINE__);
  return status;
}

HWL_STATUS _HwlLan10gEnableVirtualDevices(HwlAdapter* adapter, std::uint32_t count, std::uint8_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || Lan10gContext(adapter) == nullptr) {
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  auto* space = static_cast<std::uint8_t*>(HwlAllocateMemory(kConfigBytes, __FILE__, __LINE__));
  if (space == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  const HWL_STATUS status = HwlReadPciExBytes(&adapter->Location, 0, kConfigBytes, space);
  const std::uint32_t control = Dword(space, kIovControl);
  const std::uint32_t num_vfs = Dword(space, kNumVfs);
  HwlFreeMemory(space, __FILE__, __LINE__);
  // Without the capability's registers nothing is known to change.
  if (status != HWL_SUCCESS) return status;
  if (enable != 0) {
    Enable(adapter, std::min(count, kMaxVfs), control, num_vfs);
  } else {
    Disable(adapter, control, num_vfs);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetVirtualDeviceLocations(HwlAdapter* adapter, HWL_DEVICE_LOCATION* locations,
                                               std::uint32_t* count) {
  const Lan10gAdapterContext* context =
      HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) ? Lan10gContext(adapter) : nullptr;
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  const std::uint32_t capacity = *count;
  const std::uint32_t enabled = context->EnabledVfCount;
  *count = enabled;
  if (locations == nullptr || capacity < enabled) return HwlStatus(kHwlNotEnoughSpace);
  const HWL_DEVICE_LOCATION& pf = adapter->Location;
  std::uint32_t offset_stride = 0;
  const HWL_STATUS status = HwlReadPciExDword(&pf, kOffsetStride / 4, &offset_stride);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t function_low = (pf.packed >> 13) & 1;
  for (std::uint32_t q = 0; q < enabled; ++q) {
    HWL_DEVICE_LOCATION& vf = locations[q];
    std::memset(&vf, 0, sizeof(vf));
    vf.packed = (pf.packed & ~0xFF00u) | Routing(offset_stride, q) << 8 | function_low << 15;
    _HwlMarkVirtualFunctionLocation(&vf, kVfKind, pf.packed);
  }
  return HWL_SUCCESS;
}

namespace {

// The parent's shared-code context and the record's VF number and word
// count; a status for a handle or a record the mailbox cannot carry.
HWL_STATUS ReadMailboxRecord(HwlAdapter* adapter, const std::uint32_t* message, lan10g_hw** hw, std::uint16_t* vf,
                             std::uint16_t* words) {
  *hw = HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) ? Lan10gHw(adapter) : nullptr;
  if (*hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (message == nullptr) return HWL_INVALID_PARAMETER;
  *vf = static_cast<std::uint16_t>(message[0] & 0xFFFF);
  *words = static_cast<std::uint16_t>(message[0] >> 16);
  return *vf < LAN10G_MAX_VFS && *words <= LAN10G_VFMAILBOX_SIZE ? HWL_SUCCESS : HWL_INVALID_PARAMETER;
}

}  // namespace

HWL_STATUS _HwlLan10gSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = nullptr;
  std::uint16_t vf = 0, words = 0;
  const HWL_STATUS status = ReadMailboxRecord(adapter, message, &hw, &vf, &words);
  if (status != HWL_SUCCESS) return status;
  return lan10g_write_mbx(hw, message + 1, words, vf) == LAN10G_SUCCESS ? HWL_SUCCESS : HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlLan10gReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message) {
  lan10g_hw* hw = nullptr;
  std::uint16_t vf = 0, words = 0;
  const HWL_STATUS status = ReadMailboxRecord(adapter, message, &hw, &vf, &words);
  if (status != HWL_SUCCESS) return status;
  // Without its mailbox the parent could not read the message, yet taking
  // it would acknowledge it to the VF: the message would be lost.
  if (hw->mbx.ops.read_mbx == nullptr || hw->mbx.ops.check_for_msg == nullptr || hw->mbx.capacity_words == 0) {
    return HwlStatus(kHwlTimeoutError);
  }
  for (std::uint32_t attempt = 0; attempt < gLan10gModulePolls.PfMailboxReceive; ++attempt) {
    // VF n's message bit: bit n mod 16 of cause register n / 16 (cleared as it is seen).
    if (lan10g_check_for_msg(hw, vf) == LAN10G_SUCCESS) {
      return lan10g_read_mbx(hw, message + 1, words, vf) == LAN10G_SUCCESS ? HWL_SUCCESS
                                                                             : HwlStatus(kHwlTimeoutError);
    }
    if (attempt + 1 < gLan10gModulePolls.PfMailboxReceive) HwlDelayMilliseconds(5);
  }
  return HwlStatus(kHwlTimeoutError);
}

std::uint32_t _HwlLan10gGetNumOfSupportedVfs(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  std::uint32_t total = 0;
  if (HwlReadPciExDword(&adapter->Location, kTotalVfs / 4, &total) != HWL_SUCCESS) return 0;
  return total >> 16;
}
