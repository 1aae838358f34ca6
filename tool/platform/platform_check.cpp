#include "platform/platform_check.h"

#include "console/output.h"
#include "platform/kpa_glue.h"

const PlatformEntry kPlatformTable[kPlatformRows] = {
#include "platform/platform_table.inc"
};

std::uint32_t PlatformGeneration = kUnknownGeneration;
std::uint8_t PlatformClass = 255;

namespace {

constexpr std::uint32_t kFirstSupportedGeneration = 11;
constexpr std::uint32_t kLastSupportedGeneration = 17;

int gCheckAnswer = -1;  // CheckPlatform's answer; -1 until it has run

}  // namespace

std::uint8_t PlatformClassOf(std::uint32_t generation) {
  if (generation >= 6 && generation <= 13) return 5;
  if (generation == 14 || generation == 15 || generation == 17) return 10;
  if (generation == 16) return 16;
  return 255;
}

std::uint32_t FindLpcDevice(std::uint16_t lpc_device_id) {
  // The host bridge's PCI Express base address register: with bits 0 and 2
  // clear all 256 buses decode, otherwise 64.
  const std::uint32_t base = KpaPci_IN(PciAddress(0, 0, 0, 0x60));
  const std::uint32_t buses = (base & 0x5) == 0 ? 256 : 64;
  const std::uint32_t wanted = (static_cast<std::uint32_t>(lpc_device_id) << 16) | kArvaneVendorId;
  for (std::uint32_t bus = 0; bus < buses; ++bus) {
    const std::uint32_t address = PciAddress(bus, 31, 0, 0);
    if (KpaPci_IN(address) == wanted) return address;
  }
  return 0;
}

int IdentifyPlatform() {
  PlatformGeneration = kUnknownGeneration;
  PrintMessage(kLevelVerbose, "Number of LPC Devices supported: %d\n", static_cast<int>(kPlatformRows));
  for (const PlatformEntry& row : kPlatformTable) {
    if (FindLpcDevice(row.lpc_device_id) == 0) continue;
    PlatformGeneration = row.generation;
    PrintMessage(kLevelVerbose, "LPC Device Id: %X.\n", row.lpc_device_id);
    if (row.generation >= kFirstSupportedGeneration && row.generation <= kLastSupportedGeneration) {
      PrintMessage(kLevelVerbose, "Platform: %s \n", row.chipset_name);
      return 0;
    }
    if (row.lpc_device_id == 0xFFFF) {
      PrintMessage(kLevelVerbose, "Platform ID is not known.  \n");
      return kErrUnsupportedPlatform;
    }
    PrintMessage(kLevelVerbose, "Platform: \"%s\" is not supported in version of program.\n", row.chipset_name);
    return kErrUnsupportedPlatform;
  }
  return 1;
}

int CheckPlatform() {
  gCheckAnswer = 0;
  if (IdentifyPlatform() == kErrUnsupportedPlatform) return 0;
  PlatformClass = PlatformClassOf(PlatformGeneration);
  gCheckAnswer = 1;
  return 1;
}

int CheckPlatformOnce() { return gCheckAnswer < 0 ? CheckPlatform() : gCheckAnswer; }

void SetPlatformIdentity(std::uint32_t generation) {
  PlatformGeneration = generation;
  PlatformClass = PlatformClassOf(generation);
  gCheckAnswer = 1;
}

void ResetPlatformIdentity() {
  PlatformGeneration = kUnknownGeneration;
  PlatformClass = 255;
  gCheckAnswer = -1;
}
