// PCI configuration access: mechanism #1 through the driver's port requests,
// the extended space through the driver's configuration requests or the
// MCFG window, bus walks and capability-list searches.
#include <cstring>

#include "hwl_internal.h"
#include "hwl_bios.h"
#include "hwl_device.h"
#include "hwl_pci.h"
#include "hwl_polls_i.h"
#include "hwl_status.h"
#include "hwlioctllib.h"

namespace {

constexpr HWL_DEBUG_MASK kPciTrace = 0x400000;
constexpr std::uint32_t kAddressPort = 0xCF8;
constexpr std::uint32_t kDataPort = 0xCFC;
constexpr std::uint32_t kHeaderDwords = 64;
constexpr std::uint32_t kExtendedDwords = 1024;
constexpr std::uint32_t kWindowSize = 4096;
constexpr std::uint32_t kMultiFunction = 0x00800000;  // header type bit 7, in dword 3
constexpr std::uint32_t kStatusCapabilityList = 0x10;  // status register, low byte
constexpr std::uint32_t kCapabilityPointer = 0x34;
constexpr std::uint16_t kOverrideVendor = 0x7A1C;
// A list in the 256-byte header holds at most this many capabilities of 4
// bytes above the standard header; a longer walk is a list that loops.
constexpr int kMaxCapabilities = (256 - 0x40) / 4;

constexpr HWL_STATUS kIoDriverCallFailed = HWL_IO_DRIVER_CALL_FAILED;

// Asked first for extended configuration access, until it answers
// "IO Driver Call failed" once.
bool gDriverServesConfig = true;

std::uint32_t ConfigAddress(std::uint32_t packed, std::uint32_t index) {
  const std::uint32_t bus = packed & 0xFF;
  const std::uint32_t device = (packed >> 8) & 0x1F;
  const std::uint32_t function = (packed >> 13) & 0x7;
  return 0x80000000u | bus << 16 | device << 11 | function << 8 | (index & 0x3F) << 2;
}

std::uint32_t ByteMask(std::uint32_t mask) {
  std::uint32_t bits = 0;
  for (std::uint32_t n = 0; n < 4; ++n) {
    if ((mask & (1u << n)) != 0) bits |= 0xFFu << (8 * n);
  }
  return bits;
}

// The device-id override, applied to an image's first dword.
void ApplyOverride(const HWL_DEVICE_LOCATION* location, std::uint32_t* first) {
  std::uint16_t device_id = 0;
  if (HwlGetDeviceIdOverride(location, &device_id) != HWL_SUCCESS) return;
  *first = static_cast<std::uint32_t>(device_id) << 16 | kOverrideVendor;
}

// The function's 4096 bytes of the configuration window, mapped while the
// object lives.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    // Nothing is left to do about a window that will not unmap.
    if (mapped_ != 0) (void)HwlUnmapPhysicalMemory(mapped_, physical_, kWindowSize);
  }

  [[nodiscard]] HWL_STATUS Map(const HWL_DEVICE_LOCATION* location) {
    std::uint32_t address = 0;
    const HWL_STATUS status = HwlGetPciExConfigAddress(location, &address);
    if (status != HWL_SUCCESS) return status;
    // A zero address cannot be the window: no table gave one.
    if (address == 0) return HwlStatus(kHwlAcpiBiosTableWasNotFound);
    const std::uint32_t length = kWindowSize;
    HWL_DEVICE_ADDRESS mapped = 0;
    const HWL_STATUS mapping = HwlMapPhysicalMemory(&mapped, address, &length);
    if (mapping != HWL_SUCCESS) return mapping;
    if (mapped == 0) return HwlStatus(kHwlMemoryMappingFailed);
    mapped_ = mapped;
    physical_ = address;
    return HWL_SUCCESS;
  }
  HWL_DEVICE_ADDRESS at(std::uint32_t offset) const { return mapped_ + offset; }
  std::uint32_t physical() const { return physical_; }

 private:
  HWL_DEVICE_ADDRESS mapped_ = 0;
  std::uint32_t physical_ = 0;
};

bool RangeFits(std::uint32_t offset, std::uint32_t length) {
  return offset < kWindowSize && length <= kWindowSize - offset;
}

HWL_DEVICE_LOCATION PackedOnly(std::uint32_t packed) {
  HWL_DEVICE_LOCATION location{};
  location.packed = packed;
  return location;
}

// ---- bus walks ---------------------------------------------------------------------

// Dword `index` of a function, all ones when it cannot be read.
std::uint32_t PortDword(std::uint32_t packed, std::uint32_t index) {
  std::uint32_t value = 0xFFFFFFFFu;
  (void)_HwlReadPciConfig32(packed, index, &value);
  return value;
}

std::uint32_t ExtendedDword(std::uint32_t packed, std::uint32_t index) {
  const HWL_DEVICE_LOCATION location = PackedOnly(packed);
  std::uint32_t value = 0xFFFFFFFFu;
  if (_HwlReadPciExConfig32Os(&location, index, &value) != HWL_SUCCESS) return 0xFFFFFFFFu;
  return value;
}

// All ones is an empty slot; so is 0, which is what port reads give with no
// driver connected (a function has a vendor ID).
bool Present(std::uint32_t first_dword) { return first_dword != 0xFFFFFFFFu && first_dword != 0; }

// Hands every present function's packed word to `found` in bus order, while
// it answers true.
template <typename Read, typename Found>
void WalkBus(Read read, Found found) {
  for (std::uint32_t bus = 0; bus < 256; ++bus) {
    for (std::uint32_t device = 0; device < 32; ++device) {
      const std::uint32_t packed = bus | device << 8;
      if (!Present(read(packed, 0))) continue;
      if (!found(packed)) return;
      if ((read(packed, 3) & kMultiFunction) == 0) continue;
      for (std::uint32_t function = 1; function < 8; ++function) {
        const std::uint32_t other = packed | function << 13;
        if (Present(read(other, 0)) && !found(other)) return;
      }
    }
  }
}

template <typename Read>
std::uint16_t CountFunctions(Read read) {
  std::uint32_t count = 0;
  WalkBus(read, [&count](std::uint32_t) {
    ++count;
    return count < 0xFFFF;  // what 16 bits can tell
  });
  return static_cast<std::uint16_t>(count);
}

template <typename Read>
[[nodiscard]] HWL_STATUS ListFunctions(Read read, HWL_DEVICE_LOCATION* locations, std::uint16_t* count) {
  if (count == nullptr || (locations == nullptr && *count != 0)) return HWL_INVALID_PARAMETER;
  const std::uint16_t capacity = *count;
  std::uint16_t stored = 0;
  if (capacity != 0) {
    WalkBus(read, [&](std::uint32_t packed) {
      locations[stored++] = PackedOnly(packed);
      return stored < capacity;
    });
  }
  *count = stored;
  return HWL_SUCCESS;
}

[[nodiscard]] HWL_STATUS ScanBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count, std::uint16_t (*counter)(),
                                 HWL_STATUS (*lister)(HWL_DEVICE_LOCATION*, std::uint16_t*)) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  // Every attempt may fill the whole array: an empty attempt must not leave
  // the next one without room.
  const std::uint16_t capacity = static_cast<std::uint16_t>(*count & 0xFFFF);
  HWL_STATUS result = HWL_INVALID_PARAMETER;
  for (std::uint32_t attempt = 0; attempt < gHwlPolls.BusWalks; ++attempt) {
    std::uint32_t found = 0;
    if (locations == nullptr) {
      found = counter();
      *count = found;
      result = HwlStatus(kHwlNotEnoughSpace);
    } else {
      std::uint16_t stored = capacity;
      result = lister(locations, &stored);
      found = stored;
      *count = stored;
    }
    if (found != 0) break;
    HwlDebugPrint(kPciTrace, "Reattempting scan of PCI bus - no devices were located.\n");
  }
  return result;
}

// The byte at `offset` of the extended space.
[[nodiscard]] HWL_STATUS ReadExtendedByte(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                          std::uint8_t* byte) {
  std::uint32_t dword = 0;
  const HWL_STATUS status = _HwlReadPciExConfig32Os(location, offset / 4, &dword);
  if (status == HWL_SUCCESS) *byte = static_cast<std::uint8_t>(dword >> (8 * (offset % 4)));
  return status;
}

}  // namespace

// ---- mechanism #1 ---------------------------------------------------------------------

HWL_STATUS _HwlReadPciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  HwlWritePort32(kAddressPort, ConfigAddress(packed, index));
  *value = HwlReadPort32(kDataPort);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlWritePciConfig32(std::uint32_t packed, std::uint32_t index, std::uint32_t value) {
  HwlWritePort32(kAddressPort, ConfigAddress(packed, index));
  HwlWritePort32(kDataPort, value);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlWritePciConfig32Masked(std::uint32_t packed, std::uint32_t index, std::uint32_t mask,
                                      std::uint32_t value) {
  const std::uint32_t address = ConfigAddress(packed, index);
  if (mask == HWL_PCI_MASK_DWORD) return _HwlWritePciConfig32(packed, index, value);
  if (mask == HWL_PCI_MASK_LOW_WORD) {
    HwlWritePort32(kAddressPort, address);
    HwlWritePort16(kDataPort, static_cast<std::uint16_t>(value));
  } else if (mask == HWL_PCI_MASK_HIGH_WORD) {
    HwlWritePort32(kAddressPort, address);
    HwlWritePort16(kDataPort + 2, static_cast<std::uint16_t>(value >> 16));
  } else {
    for (std::uint32_t n = 0; n < 4; ++n) {
      if ((mask & (1u << n)) == 0) continue;
      HwlWritePort32(kAddressPort, address);
      HwlWritePort8(kDataPort + n, static_cast<std::uint8_t>(value >> (8 * n)));
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value) {
  if (location == nullptr || value == nullptr || index >= kHeaderDwords) return HWL_INVALID_PARAMETER;
  return _HwlReadPciConfig32(location->packed, index, value);
}

HWL_STATUS HwlReadPciConfig32Masked(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t mask,
                                    std::uint32_t* value) {
  const HWL_STATUS status = HwlReadPciConfig32(location, index, value);
  if (status == HWL_SUCCESS) *value &= ByteMask(mask);
  return status;
}

HWL_STATUS HwlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value) {
  if (location == nullptr || index >= kHeaderDwords) return HWL_INVALID_PARAMETER;
  return _HwlWritePciConfig32(location->packed, index, value);
}

HWL_STATUS HwlWritePciConfig32Masked(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t mask,
                                     std::uint32_t value) {
  if (location == nullptr || index >= kHeaderDwords) return HWL_INVALID_PARAMETER;
  return _HwlWritePciConfig32Masked(location->packed, index, mask, value);
}

HWL_STATUS HwlWritePciConfig16(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint16_t value) {
  if (offset > 254) return HWL_INVALID_PARAMETER;
  if (offset % 4 == 0) return HwlWritePciConfig32Masked(location, offset / 4, HWL_PCI_MASK_LOW_WORD, value);
  return HwlWritePciConfig32Masked(location, offset / 4, HWL_PCI_MASK_HIGH_WORD,
                                   static_cast<std::uint32_t>(value) << 16);
}

HWL_STATUS _HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer, std::uint32_t count) {
  if (location == nullptr || buffer == nullptr || count < 1 || count > kHeaderDwords) return HWL_INVALID_PARAMETER;
  std::memset(buffer, 0, std::size_t{count} * 4);
  // A dword that cannot be read stays 0.
  for (std::uint32_t index = 0; index < count; ++index) {
    (void)_HwlReadPciConfig32(location->packed, index, &buffer[index]);
  }
  ApplyOverride(location, &buffer[0]);
  return HWL_SUCCESS;
}

HWL_STATUS HwlReadPciConfigDwords(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer, std::uint32_t count) {
  return _HwlReadPciConfigDwords(location, buffer, count);
}

// ---- the configuration window -------------------------------------------------------------

HWL_STATUS HwlReadPciExConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value) {
  HwlDebugPrint(kPciTrace, "HwlReadPciExConfig32\n");
  if (location == nullptr || value == nullptr || index >= kExtendedDwords) return HWL_INVALID_PARAMETER;
  Window window;
  const HWL_STATUS status = window.Map(location);
  if (status != HWL_SUCCESS) {
    *value = 0xFFFFFFFFu;
    return status;
  }
  HwlCopyFromMappedMemory(value, window.at(index * 4), 4);
  return HWL_SUCCESS;
}

HWL_STATUS HwlReadPciExConfigspace(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint32_t length,
                                   void* buffer) {
  HwlDebugPrint(kPciTrace, " FUNC: HwlReadPciExConfigspace\n");
  if (location == nullptr || buffer == nullptr || !RangeFits(offset, length)) return HWL_INVALID_PARAMETER;
  Window window;
  const HWL_STATUS status = window.Map(location);
  if (status != HWL_SUCCESS) return status;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (offset % 4 == 0 && length % 4 == 0) {
    // Registers read as dwords, as a device expects them.
    for (std::uint32_t done = 0; done < length; done += 4) {
      HwlCopyFromMappedMemory(bytes + done, window.at(offset + done), 4);
    }
  } else {
    HwlCopyFromMappedMemory(bytes, window.at(offset), length);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlWritePciExConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value) {
  if (location == nullptr || index >= kExtendedDwords) return HWL_INVALID_PARAMETER;
  Window window;
  const HWL_STATUS status = window.Map(location);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kPciTrace,
                "PCI-E write 0x%08x to DWORD 0x%04x, Phys: 0x%08x - PCI-E Base: 0x%08x, PCI-E Byte Offset: 0x%08x\n",
                value, index, window.physical() + index * 4, window.physical(), index * 4);
  HwlCopyToMappedMemory(window.at(index * 4), &value, 4);
  return HWL_SUCCESS;
}

HWL_STATUS HwlWritePCiExConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, const void* buffer,
                                    std::uint32_t length) {
  HwlDebugPrint(kPciTrace, "HwlWritePCiExConfigSpace\n");
  if (location == nullptr || buffer == nullptr || !RangeFits(offset, length)) return HWL_INVALID_PARAMETER;
  Window window;
  const HWL_STATUS status = window.Map(location);
  if (status != HWL_SUCCESS) return status;
  HwlCopyToMappedMemory(window.at(offset), buffer, length);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGetPciExBaseAddress(std::uint32_t* address) {
  if (address == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_DEVICE_LOCATION first = PackedOnly(0);
  return HwlGetPciExConfigAddress(&first, address);
}

// ---- the extended space --------------------------------------------------------------------

HWL_STATUS _HwlReadPciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value) {
  HWL_STATUS result = HWL_INVALID_PARAMETER;
  if (gDriverServesConfig) {
    result = HwlIoctlReadPciConfig32(location, index, value);
    if (result == kIoDriverCallFailed) gDriverServesConfig = false;
  }
  if (result != HWL_SUCCESS) result = HwlReadPciExConfig32(location, index, value);
  return result;
}

HWL_STATUS _HwlWritePciExConfig32Os(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value) {
  HWL_STATUS result = HWL_INVALID_PARAMETER;
  if (gDriverServesConfig) {
    result = HwlIoctlWritePciConfig32(location, index, value);
    if (result == kIoDriverCallFailed) gDriverServesConfig = false;
  }
  if (result != HWL_SUCCESS) result = HwlWritePciExConfig32(location, index, value);
  return result;
}

HWL_STATUS HwlReadPciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value) {
  if (value == nullptr || index >= kExtendedDwords) return HWL_INVALID_PARAMETER;
  return _HwlReadPciExConfig32Os(location, index, value);
}

HWL_STATUS HwlWritePciExDword(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value) {
  if (index >= kExtendedDwords) return HWL_INVALID_PARAMETER;
  return _HwlWritePciExConfig32Os(location, index, value);
}

HWL_STATUS HwlReadPciExDwordMasked(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t mask,
                                   std::uint32_t* value) {
  const HWL_STATUS status = HwlReadPciExDword(location, index, value);
  if (status == HWL_SUCCESS) *value &= ByteMask(mask);
  return status;
}

HWL_STATUS HwlWritePciExDwordMasked(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t mask,
                                    std::uint32_t value) {
  if (index >= kExtendedDwords) return HWL_INVALID_PARAMETER;
  const std::uint32_t offset = index * 4;
  if (mask == HWL_PCI_MASK_DWORD) return HwlWritePciExDword(location, index, value);
  if (mask == HWL_PCI_MASK_LOW_WORD) return HwlWritePciExWord(location, offset, static_cast<std::uint16_t>(value));
  if (mask == HWL_PCI_MASK_HIGH_WORD) {
    return HwlWritePciExWord(location, offset + 2, static_cast<std::uint16_t>(value >> 16));
  }
  HWL_STATUS result = HWL_SUCCESS;
  for (std::uint32_t n = 0; n < 4; ++n) {
    if ((mask & (1u << n)) == 0) continue;
    const HWL_STATUS status = HwlWritePciExByte(location, offset + n, static_cast<std::uint8_t>(value >> (8 * n)));
    if (result == HWL_SUCCESS) result = status;
  }
  return result;
}

HWL_STATUS HwlWritePciExWord(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint16_t value) {
  if (offset >= kWindowSize - 1) return HWL_INVALID_PARAMETER;
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  return HwlWritePciExBytes(location, offset, bytes, sizeof(bytes));
}

HWL_STATUS HwlWritePciExByte(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint8_t value) {
  if (offset >= kWindowSize) return HWL_INVALID_PARAMETER;
  return HwlWritePciExBytes(location, offset, &value, 1);
}

HWL_STATUS _HwlReadPciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                      std::uint32_t length, void* buffer) {
  return HwlReadPciExConfigspace(location, offset, length, buffer);
}

HWL_STATUS _HwlWritePciExConfigSpaceOs(const HWL_DEVICE_LOCATION* location, std::uint32_t offset,
                                       const void* buffer, std::uint32_t length) {
  return HwlWritePCiExConfigSpace(location, offset, buffer, length);
}

HWL_STATUS HwlReadPciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, std::uint32_t length,
                             void* buffer) {
  return _HwlReadPciExConfigSpaceOs(location, offset, length, buffer);
}

HWL_STATUS HwlWritePciExBytes(const HWL_DEVICE_LOCATION* location, std::uint32_t offset, const void* buffer,
                              std::uint32_t length) {
  return _HwlWritePciExConfigSpaceOs(location, offset, buffer, length);
}

HWL_STATUS hwlgetPciExdevInfo(const HWL_DEVICE_LOCATION* location, std::uint32_t* buffer, std::uint32_t count) {
  if (buffer == nullptr || count < 1 || count > kExtendedDwords) return HWL_INVALID_PARAMETER;
  std::memset(buffer, 0, std::size_t{count} * 4);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t index = 0; index < count; ++index) {
    status = _HwlReadPciExConfig32Os(location, index, &buffer[index]);
    if (status != HWL_SUCCESS) break;
  }
  ApplyOverride(location, &buffer[0]);
  return status;
}

// ---- bus walks -------------------------------------------------------------------------------

std::uint16_t _HwlCountPciFunctions() { return CountFunctions(PortDword); }

std::uint16_t _HwlCountPciExFunctions() { return CountFunctions(ExtendedDword); }

HWL_STATUS _HwlListPciFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count) {
  return ListFunctions(PortDword, locations, count);
}

HWL_STATUS _HwlListPciExFunctions(HWL_DEVICE_LOCATION* locations, std::uint16_t* count) {
  return ListFunctions(ExtendedDword, locations, count);
}

HWL_STATUS HwlScanPciBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count) {
  return ScanBus(locations, count, _HwlCountPciFunctions, _HwlListPciFunctions);
}

HWL_STATUS HwlScanPciExBus(HWL_DEVICE_LOCATION* locations, std::uint32_t* count) {
  return ScanBus(locations, count, _HwlCountPciExFunctions, _HwlListPciExFunctions);
}

// ---- capabilities -------------------------------------------------------------------------------

const std::uint8_t* _HwlFindCapabilityInHeader(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset) {
  if (image == nullptr || id == 0 || (image->bytes[0x06] & kStatusCapabilityList) == 0) return nullptr;
  std::uint32_t pointer = image->bytes[kCapabilityPointer];
  for (int step = 0; step < kMaxCapabilities && pointer != 0 && pointer != 0xFF; ++step) {
    if (image->bytes[pointer] == id) {
      if (offset != nullptr) *offset = pointer;
      return &image->bytes[pointer];
    }
    pointer = image->bytes[pointer + 1];
  }
  return nullptr;
}

const std::uint8_t* HwlFindCapabilityInConfigImage(const PCI_DEVICE* image, std::uint8_t id, std::uint32_t* offset) {
  return _HwlFindCapabilityInHeader(image, id, offset);
}

bool HwlFindPciCapabilityByPort(const HWL_DEVICE_LOCATION* location, std::uint8_t id, std::uint32_t* offset) {
  if (location == nullptr) return false;
  const HWL_DEVICE_LOCATION packed_only = PackedOnly(location->packed);
  const HWL_DEVICE_LOCATION* read_as = location->marker == HWL_OS_LOCATION_MARKER ? &packed_only : location;
  PCI_DEVICE image{};
  std::uint32_t dwords[kHeaderDwords] = {};
  if (HwlReadPciConfigDwords(read_as, dwords, kHeaderDwords) != HWL_SUCCESS) return false;
  std::memcpy(image.bytes, dwords, sizeof(image.bytes));
  return _HwlFindCapabilityInHeader(&image, id, offset) != nullptr;
}

HWL_STATUS HwlFindPciCapability(const HWL_DEVICE_LOCATION* location, std::uint8_t id, std::uint32_t* offset) {
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t pointer = kCapabilityPointer;
  for (int step = 0; step < kMaxCapabilities; ++step) {
    std::uint8_t next = 0;
    HWL_STATUS status = ReadExtendedByte(location, pointer, &next);
    if (status != HWL_SUCCESS) return status;
    if (next == 0 || next == 0xFF) break;
    std::uint8_t found = 0;
    status = ReadExtendedByte(location, next, &found);
    if (status != HWL_SUCCESS) return status;
    if (found == id) {
      if (offset != nullptr) *offset = next;
      return HWL_SUCCESS;
    }
    pointer = next + 1u;
  }
  return HwlStatus(kHwlPciCapabilityNotFound);
}

HWL_STATUS HwlIsPciExpressDevice(const HWL_DEVICE_LOCATION* location) {
  return HwlFindPciCapability(location, HWL_PCI_CAPABILITY_EXPRESS, nullptr);
}

bool HwlIsPciXDevice(const HWL_DEVICE_LOCATION* location) {
  return HwlFindPciCapabilityByPort(location, HWL_PCI_CAPABILITY_PCIX, nullptr);
}

void HwlResetPciConfigAccess() { gDriverServesConfig = true; }
