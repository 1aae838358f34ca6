#include "platform/spi_controller.h"

#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "os/mmio.h"
#include "os/processor.h"
#include "os/system.h"
#include "platform/flash_descriptor.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "platform/spi_registers.h"

namespace {

using namespace spi_register;

constexpr std::uint32_t kHardwareRead = 0;
constexpr std::uint32_t kHardwareReadId = 6;
constexpr std::uint32_t kTimeoutMs = 20000;
constexpr std::uint32_t kChunk = 64;
constexpr std::uint32_t kEcamSpiBaseRegister = 0xFD010;  // bus 0, device 31, function 5, register 0x10

// The server layouts: their LPC bridges, and the processor that marks the second.
constexpr std::uint16_t kServerLayoutA[] = {0x2104, 0x2124};
constexpr std::uint16_t kServerLayoutB = 0x2185;
constexpr std::uint32_t kServerLayoutBSignature = 0x00050650;  // stepping bits clear

constexpr SpiPartRecord kDefaultSafPart = {"Default SAF mode SPI device", 0x80000000, 0, 4096, 0x20, 0x40, 0, 0};

SpiControllerState gSpi;
int gSafMode = -1;  // unknown until first asked
bool gFlashAccessReady = false;

std::uint32_t Register(std::uint32_t offset) {
  return os::MmioRead32(static_cast<std::uint8_t*>(gSpi.base) + offset);
}
void SetRegister(std::uint32_t offset, std::uint32_t value) {
  os::MmioWrite32(static_cast<std::uint8_t*>(gSpi.base) + offset, value);
}

// Whether the platform passed its check: at start-up, else here, once.
bool PlatformUsable() { return CheckPlatformOnce() != 0; }

enum class Layout { kClient, kServerA, kServerB };

Layout LayoutOf(std::uint32_t lpc_device_id) {
  for (std::uint16_t id : kServerLayoutA) {
    if (lpc_device_id == id) return Layout::kServerA;
  }
  if (lpc_device_id != kServerLayoutB) return Layout::kClient;
  int info[4] = {};
  os::CpuId(info, 1);
  return (static_cast<std::uint32_t>(info[0]) & ~0xFu) == kServerLayoutBSignature ? Layout::kServerB
                                                                                   : Layout::kClient;
}

// The SPI base register as the configuration window holds it; the page is
// mapped only for this read.
[[nodiscard]] int ReadThroughEcam(std::uint32_t ecam_base, std::uint32_t* spi_base) {
  void* mapped = KPAMapPhysAddress(ecam_base + kEcamSpiBaseRegister);
  if (mapped == nullptr) return kErrInternal;
  *spi_base = os::MmioRead32(mapped);
  return KPAUnMapPage(mapped) != 0 ? 0 : 2;
}

[[nodiscard]] int ClientEcamBase(std::uint32_t* ecam_base) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  int result = PciConfigRead(0, 0, 0, 0x60, &low);
  if (result != 0) return result;
  result = PciConfigRead(0, 0, 0, 0x64, &high);
  if (result != 0) return result;
  if ((high & 0x7F) != 0) {
    PrintMessage(kLevelVerbose, "\nUnexpected value reading PCI BAR Register (%08X%08X)\n", high, low);
    return kErrPciDevice;
  }
  static constexpr std::uint32_t kMasks[] = {0xF0000000, 0xF8000000, 0xFC000000};
  const std::uint32_t length = (low >> 1) & 3;
  if (length >= 3) return kErrPciDevice;
  *ecam_base = low & kMasks[length];
  return 0;
}

// Waits while the status has `bits` set (or, with `until_set`, until it
// has); false on time-out.
[[nodiscard]] bool WaitStatus(std::uint32_t bits, bool until_set, std::uint32_t* status) {
  const os::DWORD start = os::GetTickCount();
  for (;;) {
    *status = Register(kStatus);
    if (((*status & bits) != 0) == until_set) return true;
    if (os::GetTickCount() - start > kTimeoutMs) return false;
  }
}

// Done and error flags clear when ones are written to them, so each cycle
// sees only its own.
void ClearFlags() { SetRegister(kStatus, (Register(kStatus) & ~kGo) | kFlags); }

struct Span4K {
  std::uint64_t base, end;
};
Span4K SpanOf(std::uint32_t reg) {
  const std::uint64_t base = std::uint64_t{reg & 0x7FFF} << 12;
  return {base, std::uint64_t{(reg >> 4) & 0x7FFF000} + 0x1000};
}

}  // namespace

int GetSpiBar(void** base) {
  const std::uint32_t lpc = KpaPci_IN(0x8000F800) >> 16;
  const Layout layout = LayoutOf(lpc);
  std::uint32_t spi_base = 0;
  int result = 0;
  if (PlatformUsable() && (PlatformGeneration & 0xFF) == 16) {
    spi_base = KpaPci_IN(0x8000FD10);
  } else if (layout == Layout::kClient) {
    std::uint32_t ecam = 0;
    result = ClientEcamBase(&ecam);
    if (result == 0) result = ReadThroughEcam(ecam, &spi_base);
  } else {
    const std::uint32_t bus = (KpaPci_IN(PciAddress(0, 8, 2, 0xCC)) >> 8) & 0xFF;
    const std::uint32_t ecam = KpaPci_IN(PciAddress(bus, 29, 1, 0xC0)) & 0xFC000000;
    result = ReadThroughEcam(ecam, &spi_base);
  }
  if (result != 0) return result;
  // Checked on every layout: an absent function reads all ones.
  if (spi_base == 0 || spi_base == 0xFFFFFFFF) return kErrPciDevice;
  void* mapped = KPAMapPhysAddress(spi_base);  // the ledger keeps the page for the run
  if (mapped == nullptr) return kErrInternal;
  if (base != nullptr) *base = mapped;
  return 0;
}

int InitFlashAccess() {
  if (gFlashAccessReady) return 0;
  void* base = nullptr;
  const int result = GetSpiBar(&base);
  if (result != 0) return result;
  if (base == nullptr) return 0;
  gSpi.base = base;
  gSpi.descriptor_valid = (Register(kStatus) & kDescriptorValid) != 0;
  std::memset(gSpi.parts, 0, sizeof(gSpi.parts));
  gSpi.component_count = 0;
  gSpi.total_flash_size = 0;
  gSpi.hardware_sequencing = true;
  if (ReadFlashDescriptor() == 0) gSpi.component_count = 0;
  const std::uint32_t count = gSpi.component_count < kMaxSpiComponents ? gSpi.component_count : kMaxSpiComponents;
  for (std::uint32_t i = 0; i < count; ++i) {
    SpiPartRecord part = gSpi.parts[i];
    const int detected = DetectSpiPart(i, &part);
    if (detected != 0 && detected != kErrNoSpiPart) {
      if (i != 0) continue;
      gSpi.component_count = 0;
      gSpi.total_flash_size = 0;
      PrintMessage(kLevelError, "\nError %d: ", detected);
      PrintMessage(kLevelError, "%s", GetMessageText(detected < kMessageCount ? detected : 2));
      PrintMessage(kLevelError, "\n");
      break;
    }
    if (part.jedec_id == 0) continue;
    gSpi.parts[i].jedec_id = part.jedec_id;
    const bool upper = i == 0 || part.jedec_id == gSpi.parts[0].jedec_id;
    gSpi.parts[i].capabilities = Register(upper ? kCapabilitiesUpper : kCapabilitiesLower);
  }
  if (gSpi.component_count > 0) gFlashAccessReady = true;
  GetBiosLockdown(gSpi.base);
  GetGbeLockdown(gSpi.base);
  return 0;
}

int GetSafMode(std::uint32_t* flag) {
  if (flag == nullptr) return 2;
  if (gSafMode < 0) {
    if (gSpi.base == nullptr) return kErrInternal;
    std::uint32_t status = 0;
    if (!WaitStatus(kInProgress, false, &status)) return kErrSpiTimeout;
    gSafMode = (status & kSafMode) != 0 ? 1 : 0;
  }
  *flag = static_cast<std::uint32_t>(gSafMode);
  return 0;
}

int RunSpiCycle(std::uint32_t address, void* buffer, std::uint32_t length, std::uint32_t type) {
  if (length == 0) return 0;
  if (gSpi.base == nullptr || buffer == nullptr) return kErrInternal;
  if (type != kSpiCycleRead && type != kSpiCycleReadId) return kErrInternal;  // the tool only reads
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    std::uint32_t status = 0;
    if (!WaitStatus(kInProgress, false, &status)) {
      PrintMessage(kLevelVerboseWarning, "\nTime out waiting for hardware to become available!\n");
      return kErrSpiTimeout;
    }
    ClearFlags();
    // A read-ID cycle carries the count field 4; a read its chunk minus one.
    std::uint32_t chunk = 4;
    std::uint32_t count = 4;
    std::uint32_t cycle = kHardwareReadId;
    if (type == kSpiCycleRead) {
      chunk = length - done < kChunk ? length - done : kChunk;
      const std::uint32_t to_boundary = 0x1000 - (address & 0xFFF);
      if (chunk > to_boundary) chunk = to_boundary;
      count = chunk - 1;
      cycle = kHardwareRead;
    }
    const std::uint32_t control =
        (Register(kStatus) & ~(kCycleTypeBits | kCountBits | kGo | kFlags)) | cycle << 17 | count << 24;
    SetRegister(kAddress, (Register(kAddress) & ~kAddressBits) | (address & kAddressBits));
    SetRegister(kStatus, control | kGo);
    if (!WaitStatus(kDone, true, &status)) {
      PrintMessage(kLevelVerboseWarning, "\nTime out waiting for hardware to complete operation!\n");
      return kErrSpiTimeout;
    }
    if ((status & kAccessError) != 0) return kErrSpiAccess;
    if ((status & kCycleError) != 0) return kErrSpiCycle;
    std::uint8_t data[kChunk];
    for (std::uint32_t i = 0; i < (chunk + 3) / 4; ++i) {
      const std::uint32_t dword = Register(kData + 4 * i);
      std::memcpy(data + 4 * i, &dword, 4);
    }
    if (type == kSpiCycleReadId) {
      const int copied = CopyBytes(out, length, data, 4 < length ? 4 : length);
      ClearFlags();
      return copied;
    }
    const int copied = CopyBytes(out + done, length - done, data, chunk);
    if (copied != 0) return copied;
    ClearFlags();
    address += chunk;
    done += chunk;
  }
  return 0;
}

int DetectSpiPart(std::uint32_t index, SpiPartRecord* record) {
  std::uint32_t saf = 0;
  const int result = GetSafMode(&saf);
  if (result != 0) return result;
  if (saf != 0) {
    if (index != 0) return kErrNoSpiPart;
    if (record == nullptr) return kErrInternal;
    return CopyBytes(record, sizeof(*record), &kDefaultSafPart, sizeof(kDefaultSafPart)) == 0 ? 0 : kErrMemCopy;
  }
  std::uint8_t id[4] = {};
  const int cycle = RunSpiCycle(index, id, sizeof(id), kSpiCycleReadId);
  if (cycle != 0) return cycle;
  if (record != nullptr) {
    record->jedec_id = 0xE0000000u | std::uint32_t{id[0]} << 16 | std::uint32_t{id[1]} << 8 | id[2];
  }
  return kErrNoSpiPart;
}

int CheckFlashReadAccess(std::uint32_t address, std::uint32_t length) {
  std::uint32_t regions = PlatformUsable() ? PlatformClass : 0;
  if (regions > kRegions) regions = kRegions;
  if (gSpi.base == nullptr) return kErrInternal;
  const std::uint64_t end = std::uint64_t{address} + length;
  int result = 0;
  bool protected_seen = false;
  std::uint32_t touched = 0;
  // One step in each 4 KB page the read touches.
  for (std::uint64_t step = address; step < end; step = (step & ~std::uint64_t{0xFFF}) + 0x1000) {
    for (std::uint32_t k = 0; k < kProtectedRanges && !protected_seen; ++k) {
      const std::uint32_t reg = Register(kProtectedRange + 4 * k);
      const Span4K range = SpanOf(reg);
      protected_seen = (reg & 0x8000) != 0 && range.base <= step && step < range.end;
    }
    if (protected_seen) {
      PrintMessage(kLevelVerbose,
                   "Please assert Flash Descriptor Override Strap (GPIO33) to low, Power Cycle and Retry.\n");
      PrintMessage(kLevelVerbose,
                   "If Protected Range Registers (memory address: SPIBAR + 74h -> 8Fh) are still set, contact the "
                   "BIOS vendor.\n");
      result = kErrProtectedRange;
      continue;
    }
    if (result != 0) continue;
    bool found = false;
    for (std::uint32_t n = 0; n < regions && !found; ++n) {
      const Span4K region = SpanOf(Register(kRegion + 4 * n));
      if (region.base <= step && step < region.end) {
        touched |= 1u << n;
        found = true;
      }
    }
    if (!found) result = 1;
  }
  if (result != 0) return result;
  if (!gSpi.descriptor_valid) return 0;
  const std::uint32_t permissions = Register(kPermissions);
  for (std::uint32_t n : {0u, 2u, 3u, 4u}) {
    if ((touched & (1u << n)) != 0 && (permissions & (1u << n)) == 0) return 1;
  }
  return 0;
}

int ReadFlash(std::uint32_t address, std::uint32_t length, void* buffer) {
  std::uint32_t saf = 0;
  const int mode = GetSafMode(&saf);
  if (mode != 0) return mode;
  if (saf == 0 && gSpi.descriptor_valid && std::uint64_t{address} + length > gSpi.total_flash_size) {
    return kErrPastEndOfFlash;
  }
  const int access = CheckFlashReadAccess(address, length);
  if (access == 1) return kErrNoHostReadAccess;
  if (access != 0) return access;
  if (!gSpi.hardware_sequencing) return kErrSoftwareSequencing;
  return RunSpiCycle(address, buffer, length, kSpiCycleRead) == 0 ? 0 : kErrHardwareSequencing;
}

int ReadFlashChecked(std::uint32_t address, std::uint32_t length, void* buffer) {
  if (buffer == nullptr) return 2;
  std::uint32_t saf = 0;
  const int mode = GetSafMode(&saf);
  if (mode != 0) return mode;
  if (saf == 0 && gSpi.descriptor_valid && std::uint64_t{address} + length > gSpi.total_flash_size) {
    // Nothing of the read lies in the flash: there is no shorter read to offer.
    if (address >= gSpi.total_flash_size) return kErrPastEndOfFlash;
    PrintMessage(kLevelWarning,
                 "\nWarning: The length of data to read from flash extends past the end \n         of flash memory!  "
                 "\n            Start Address: 0x%08X \n            Read Length: %i \n            Total Flash Size: "
                 "%dKB\n\n",
                 address, static_cast<int>(length), static_cast<int>(gSpi.total_flash_size / 1024));
    std::uint8_t answer = 0;
    (void)AskYesNo(&answer, 1);  // asked in its automatic mode: always yes
    length = gSpi.total_flash_size - address;
  }
  return ReadFlash(address, length, buffer);
}

int ReadGbeVersion(std::uint16_t* word) {
  if (word == nullptr) return kErrInternal;
  *word = 0;
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  const int region = GetGbeRegion(&base, &size);
  if (region == kErrNoRegion) return 0;
  if (region != 0) return region;
  std::uint8_t bank[126];
  for (const std::uint32_t start : {base, base + size / 2}) {
    int result = ReadFlashChecked(start, sizeof(bank), bank);
    if (result != 0) {
      if (start != base) break;
      return result;
    }
    if (bank[39] == 0xFF || (bank[39] & 0xC0) != 0x80) continue;
    std::uint8_t version[2] = {};
    result = ReadFlashChecked(start + 10, sizeof(version), version);
    if (result != 0) return result;
    *word = static_cast<std::uint16_t>(version[0] << 8 | version[1]);
    return 0;
  }
  return kErrNoRegion;
}

SpiControllerState& SpiController() { return gSpi; }

void ResetSpiController() {
  gSpi = {};
  gSafMode = -1;
  gFlashAccessReady = false;
  ResetFlashDescriptor();
}
