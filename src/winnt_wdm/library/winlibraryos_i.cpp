// Ports, device memory, mappings, heap and DMA memory. Device memory is
// reached directly in MapToUser mode and through the kernel driver in driver
// mode; the mode is tested at each call. Ports and delays always go through
// the driver (hwlioctllib.cpp).
//
// In MapToUser mode a device address is a mapping of device memory or a DMA
// block, which is ordinary memory; the seam's device-memory accesses reach
// both, so the two are never told apart here.
#include <algorithm>
#include <array>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "hwlioctllib.h"
#include "os/memory.h"
#include "os/mmio.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kMaximumDmaAllocation = 0x20000;
constexpr HWL_DEBUG_MASK kMappingTrace = 0x200000;
constexpr std::size_t kChunk = 256;  // device-to-device copies go through this much at a time
// A fill writes a page of its value at a time: the buffers a queue set-up
// clears are many pages each, and each write is one request of the mapping.
constexpr std::size_t kFillChunk = 0x1000;

// The driver carries addresses in 32 bits.
std::uint32_t Carried(HWL_DEVICE_ADDRESS address) { return static_cast<std::uint32_t>(address); }

volatile void* Direct(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<volatile void*>(address); }

template <class Value>
Value ReadMmio(HWL_DEVICE_ADDRESS address, Value (*direct)(const volatile void*)) {
  if (address == 0) return 0;
  if (gHwlMapToUserMode) return direct(Direct(address));
  return static_cast<Value>(HwlIoctlReadMemory(sizeof(Value), Carried(address)));
}

template <class Value>
std::uint8_t WriteMmio(HWL_DEVICE_ADDRESS address, Value value, void (*direct)(volatile void*, Value)) {
  if (address == 0) return 1;
  if (!gHwlMapToUserMode) return HwlIoctlWriteMemory(sizeof(Value), Carried(address), value);
  direct(Direct(address), value);
  return 1;
}

}  // namespace

// ---- ports ---------------------------------------------------------------------

bool HwlIsPortIoAllowed() { return true; }

std::uint8_t HwlReadPort8(std::uint32_t port) {
  return HwlIsPortIoAllowed() ? static_cast<std::uint8_t>(HwlIoctlReadPort(1, port)) : 0;
}

std::uint16_t HwlReadPort16(std::uint32_t port) {
  return HwlIsPortIoAllowed() ? static_cast<std::uint16_t>(HwlIoctlReadPort(2, port)) : 0;
}

std::uint32_t HwlReadPort32(std::uint32_t port) { return HwlIsPortIoAllowed() ? HwlIoctlReadPort(4, port) : 0; }

std::uint8_t HwlWritePort8(std::uint32_t port, std::uint8_t value) {
  return HwlIsPortIoAllowed() ? HwlIoctlWritePort(1, port, value) : 0;
}

std::uint8_t HwlWritePort16(std::uint32_t port, std::uint16_t value) {
  return HwlIsPortIoAllowed() ? HwlIoctlWritePort(2, port, value) : 0;
}

std::uint8_t HwlWritePort32(std::uint32_t port, std::uint32_t value) {
  return HwlIsPortIoAllowed() ? HwlIoctlWritePort(4, port, value) : 0;
}

// ---- device memory ---------------------------------------------------------------

std::uint8_t HwlReadMmio8(HWL_DEVICE_ADDRESS address) { return ReadMmio(address, &os::MmioRead8); }
std::uint16_t HwlReadMmio16(HWL_DEVICE_ADDRESS address) { return ReadMmio(address, &os::MmioRead16); }
std::uint32_t HwlReadMmio32(HWL_DEVICE_ADDRESS address) { return ReadMmio(address, &os::MmioRead32); }

std::uint8_t HwlWriteMmio8(HWL_DEVICE_ADDRESS address, std::uint8_t value) {
  return WriteMmio(address, value, &os::MmioWrite8);
}

std::uint8_t HwlWriteMmio16(HWL_DEVICE_ADDRESS address, std::uint16_t value) {
  return WriteMmio(address, value, &os::MmioWrite16);
}

std::uint8_t HwlWriteMmio32(HWL_DEVICE_ADDRESS address, std::uint32_t value) {
  return WriteMmio(address, value, &os::MmioWrite32);
}

// ---- mappings ----------------------------------------------------------------------

HWL_STATUS HwlMapPhysicalMemory(HWL_DEVICE_ADDRESS* address, std::uint64_t physical, const std::uint32_t* length) {
  if (address == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  const bool process = gHwlMapToUserMode;
  std::uint32_t mapped_at = 0;
  std::uint32_t mapped = 0;
  HWL_STATUS status = process ? HwlIoctlMapPhysicalMemoryToProcess(physical, *length, &mapped_at, &mapped)
                              : HwlIoctlMapPhysicalMemory(physical, *length, &mapped_at, &mapped);
  if (!process) {
    HwlDebugPrint(kMappingTrace, "Mapped VirtualAddress = %08X, PhysAddr = %08X, Req Len: %d, Actual Len: %d\n",
                  mapped_at, static_cast<std::uint32_t>(physical), static_cast<int>(*length), static_cast<int>(mapped));
  }
  if (status == HWL_SUCCESS && mapped < *length) {
    // Callers use the length they asked for: a shorter mapping is given back
    // and fails, so nobody reads past its end.
    if (process) {
      // The mapping has failed already; giving the short one back is all that is left to do.
      (void)HwlIoctlUnmapPhysicalMemoryFromProcess(mapped_at, physical, mapped);
    } else {
      (void)HwlIoctlUnmapPhysicalMemory(mapped_at, physical, mapped);
    }
    status = HwlStatus(kHwlMemoryMappingFailed);
  }
  *address = status == HWL_SUCCESS ? mapped_at : 0;
  return status;
}

HWL_STATUS HwlUnmapPhysicalMemory(HWL_DEVICE_ADDRESS address, std::uint64_t physical, std::uint32_t length) {
  if (address == 0) return HWL_INVALID_PARAMETER;
  return gHwlMapToUserMode ? HwlIoctlUnmapPhysicalMemoryFromProcess(Carried(address), physical, length)
                           : HwlIoctlUnmapPhysicalMemory(Carried(address), physical, length);
}

// ---- heap and DMA memory --------------------------------------------------------------

void* HwlAllocateMemory(std::uint32_t size, const char*, std::uint32_t) {
  void* block = os::HeapAlloc(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void HwlFreeMemory(void* block, const char*, std::uint32_t) {
  if (block != nullptr) os::HeapFree(block);
}

HWL_DEVICE_ADDRESS HwlAllocateDmaMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical,
                                        const char*, std::uint32_t) {
  std::uint64_t at = 0;
  const std::uint32_t address = gHwlMapToUserMode ? HwlIoctlAllocateProcessDmaMemory(size, alignment, &at)
                                                  : HwlIoctlAllocateDmaMemory(size, alignment, &at);
  if (physical != nullptr) *physical = at;
  return address;
}

void HwlFreeDmaMemory(HWL_DEVICE_ADDRESS address, const char*, std::uint32_t) {
  if (address == 0) return;
  if (gHwlMapToUserMode) {
    HwlIoctlFreeProcessDmaMemory(Carried(address));
  } else {
    HwlIoctlFreeDmaMemory(Carried(address));
  }
}

std::uint64_t HwlGetPhysicalAddress(HWL_DEVICE_ADDRESS address) {
  return gHwlMapToUserMode ? HwlIoctlGetProcessPhysicalAddress(Carried(address))
                           : HwlIoctlGetPhysicalAddress(Carried(address));
}

std::uint32_t HwlGetMaximumDmaAllocationSize() { return kMaximumDmaAllocation; }

// ---- fills and copies -------------------------------------------------------------------
// A null address or buffer copies nothing: there is nothing there to reach.

HWL_DEVICE_ADDRESS HwlFillMappedMemory(HWL_DEVICE_ADDRESS destination, std::uint8_t value, std::uint32_t count) {
  if (destination == 0) return destination;
  if (!gHwlMapToUserMode) return HwlIoctlFillMemory(Carried(destination), value, count);
  std::array<std::uint8_t, kFillChunk> chunk;
  std::fill_n(chunk.begin(), std::min<std::size_t>(count, kFillChunk), value);
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t run = std::min<std::uint32_t>(count - done, kFillChunk);
    os::MmioWriteBlock(Direct(destination + done), chunk.data(), run);
    done += run;
  }
  return destination;
}

void* HwlCopyFromMappedMemory(void* destination, HWL_DEVICE_ADDRESS source, std::uint32_t count) {
  if (destination == nullptr || source == 0) return destination;
  if (!gHwlMapToUserMode) return HwlIoctlCopyFromMemory(destination, Carried(source), count);
  os::MmioReadBlock(destination, Direct(source), count);
  return destination;
}

HWL_DEVICE_ADDRESS HwlCopyMappedMemory(HWL_DEVICE_ADDRESS destination, HWL_DEVICE_ADDRESS source,
                                       std::uint32_t count) {
  if (destination == 0 || source == 0) return destination;
  if (!gHwlMapToUserMode) return HwlIoctlCopyMemory(Carried(destination), Carried(source), count);
  std::array<std::uint8_t, kChunk> chunk;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t run = std::min<std::uint32_t>(count - done, kChunk);
    os::MmioReadBlock(chunk.data(), Direct(source + done), run);
    os::MmioWriteBlock(Direct(destination + done), chunk.data(), run);
    done += run;
  }
  return destination;
}

HWL_DEVICE_ADDRESS HwlCopyToMappedMemory(HWL_DEVICE_ADDRESS destination, const void* source, std::uint32_t count) {
  if (destination == 0 || source == nullptr) return destination;
  if (!gHwlMapToUserMode) return HwlIoctlCopyToMemory(Carried(destination), source, count);
  os::MmioWriteBlock(Direct(destination), source, count);
  return destination;
}

// ---- mode ---------------------------------------------------------------------------------

bool HwlIsMapToUserMode() { return gHwlMapToUserSetting == 1; }

void HwlDisableMapToUser() {
  gHwlMapToUserSetting = 0;
  gHwlMapToUserMode = false;
}
