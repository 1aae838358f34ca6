#include <cstdint>
#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "engine/fwu_client.h"
#include "os/mmio.h"
#include "platform/flash_descriptor.h"
#include "platform/kpa_glue.h"
#include "platform/smbios.h"
#include "platform/spi_controller.h"
#include "platform/spi_registers.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"

// The SMBIOS queries write straight into the value buffer.
static_assert(kSmbiosInfoSize == kValueBufferSize);

namespace {

constexpr const char* kNotAvailable = "Not Available";
constexpr const char* kUnknown = "Unknown";

constexpr std::uint32_t kRekeySku = 1u << 8;  // in FwCapabilities
constexpr std::uint32_t kRekeyLevelRegister = 0xF8;
constexpr std::uint32_t kRekeyLevelMinimum = 0x40;

// Selects the next protected-range register to list; it only ever grows, so
// the ranges are listed once per run.
std::uint32_t gProtectedRangeCounter = 1;

// A structure that is missing, or yields an empty text, is no failure.
[[nodiscard]] int SmbiosValue(char* value, std::uint8_t type, int key) {
  const int found = FindSmbiosInfo(value, type, key);
  if (found == 0 && value != nullptr) {
    const std::size_t length = strnlen(value, kValueBufferSize);
    if (length != 0 && length < kValueBufferSize) return 0;
  }
  return WriteFeatureValue(value, kNotAvailable);
}

[[nodiscard]] int LockValue(char* value, std::uint32_t state) {
  if (state == kLockdownUnknown) return WriteFeatureValue(value, kUnknown);
  return WriteFeatureValue(value, state != 0 ? "Enabled" : "Disabled");
}

// The host's access bit to a region: 1, 0, or -1 when the access bits
// cannot be read.
[[nodiscard]] int HostAccess(int (*reader)(std::uint32_t*, std::uint32_t*), bool write_bit) {
  std::uint32_t read = 0;
  std::uint32_t write = 0;
  if (reader(&read, &write) != 0) return -1;
  return (write_bit ? write : read) != 0 ? 1 : 0;
}

[[nodiscard]] int AccessValue(char* value, int access) {
  if (access < 0) return WriteFeatureValue(value, kUnknown);
  return WriteFeatureValue(value, access != 0 ? "Enabled" : "Disabled");
}

// Lists the protected-range registers that have not been listed yet.
void ListProtectedRanges() {
  const void* spi = SpiController().base;
  if (spi == nullptr) return;
  const auto* base = static_cast<const std::uint8_t*>(spi);
  for (int index = 0; gProtectedRangeCounter <= spi_register::kProtectedRanges; ++index) {
    const std::uint32_t range =
        os::MmioRead32(base + spi_register::kProtectedRange + 4 * (gProtectedRangeCounter - 1));
    ++gProtectedRangeCounter;
    PrintMessage(kLevelVerbose, "Protected Range Register Base #%d 0x%X\n", index, range & 0x7FFF);
    PrintMessage(kLevelVerbose, "Protected Range Register Limit #%d 0x%X\n", index, (range >> 16) & 0x7FFF);
  }
}

[[nodiscard]] int SpiFlashId(char* value, std::uint32_t component) {
  std::uint32_t jedec_id = 0;
  std::uint32_t register_value = 0;
  std::uint32_t table_value = 0;
  int result = 0;
  if (GetSpiComponentInfo(component, &jedec_id, &register_value, &table_value) == 0) {
    result = WriteFeatureValue(value, kUnknown);
  } else {
    result = ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%X", jedec_id));
  }
  if (result != 0) return result;
  if (component == 1) ListProtectedRanges();
  return 0;
}

}  // namespace

int GetBiosVersion(char* value) { return SmbiosValue(value, kSmbiosTypeBios, kBiosVersion); }

int GetWardenSetupVersion(char* value) { return SmbiosValue(value, kSmbiosTypeWardenSetup, 0); }

int GetRekeyCapable(char* value) {
  bool capable = (FwCapabilities & kRekeySku) != 0;
  if (!capable) {
    const std::uint32_t dword = KpaPci_IN(PciAddress(0, 31, 0, kRekeyLevelRegister));
    capable = ((dword >> 16) & 0xFF) >= kRekeyLevelMinimum;
  }
  return FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%s", capable ? "True" : "False");
}

// A null base only reads the cache, which the flash set-up filled.
int GetBiosConfigLock(char* value) { return LockValue(value, GetBiosLockdown(nullptr)); }
int GetGbeConfigLock(char* value) { return LockValue(value, GetGbeLockdown(nullptr)); }

int GetHostReadAccess(char* value) {
  PrintMessage(kLevelVerbose, "Get flash master region access status...");
  const int access = HostAccess(ReadHostEngineAccess, false);
  PrintMessage(kLevelVerbose, "done\n");
  return AccessValue(value, access);
}

int GetHostWriteAccess(char* value) { return AccessValue(value, HostAccess(ReadHostEngineAccess, true)); }

int GetHostReadAccessEc(char* value) {
  PrintMessage(kLevelVerbose, "Get EC region access status...");
  const int access = HostAccess(ReadEcAccess, false);
  PrintMessage(kLevelVerbose, "done\n");
  return AccessValue(value, access);
}

int GetHostWriteAccessEc(char* value) { return AccessValue(value, HostAccess(ReadEcAccess, true)); }

int GetGbeVersion(char* value) {
  std::uint16_t word = 0;
  const int result = ReadGbeVersion(&word);
  if (result != 0) {
    ReportError(result, "");
    return result;
  }
  if (word == 0) return WriteFeatureValue(value, kUnknown);
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%.1f", (word >> 12) / 10.0));
}

int GetSpiFlashId1(char* value) { return SpiFlashId(value, 1); }
int GetSpiFlashId2(char* value) { return SpiFlashId(value, 2); }

void ResetPlatformGetters() { gProtectedRangeCounter = 1; }
