#include "platform/flash_descriptor.h"

#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "os/mmio.h"
#include "platform/spi_controller.h"
#include "platform/spi_registers.h"

std::uint32_t gCapabilityCount = 0;
SpiCapabilityEntry gCapabilityTable[kMaxCapabilityEntries] = {};

namespace {

constexpr std::uint32_t kMap0 = 0x14;
constexpr std::uint32_t kMap1 = 0x18;
constexpr std::uint32_t kUpperMap1 = 0xEFC;
constexpr std::uint32_t kDescriptorSize = 0x1000;  // every pointer of the descriptor stays within it
constexpr std::uint32_t kMaxDensityCode = 7;

std::uint32_t gBiosLockdown = kLockdownUnknown;
std::uint32_t gGbeLockdown = kLockdownUnknown;
bool gInvalidDescriptorReported = false;

[[nodiscard]] int ReadDword(std::uint32_t address, std::uint32_t* value) {
  std::uint8_t bytes[4] = {};
  const int result = RunSpiCycle(address, bytes, sizeof(bytes), kSpiCycleRead);
  std::memcpy(value, bytes, sizeof(bytes));
  return result;
}

std::uint32_t Lockdown(std::uint32_t& cache, void* base) {
  if (cache != kLockdownUnknown || base == nullptr) return cache;
  const std::uint32_t status = os::MmioRead32(static_cast<std::uint8_t*>(base) + spi_register::kStatus);
  cache = (status & spi_register::kLockDown) != 0 ? 1 : 0;
  return cache;
}

// The master record at a byte offset from the master section: its read
// and write bits for the engine region.
[[nodiscard]] int ReadMasterBits(std::uint32_t offset, std::uint32_t* read, std::uint32_t* write) {
  std::uint8_t map1[4] = {};
  int result = ReadFlash(kMap1, sizeof(map1), map1);
  if (result != 0) return result;
  std::uint8_t record[4] = {};
  result = ReadFlash(std::uint32_t{map1[0]} * 16 + offset, sizeof(record), record);
  if (result != 0) return result;
  const std::uint32_t value = record[0] | record[1] << 8 | record[2] << 16 | std::uint32_t{record[3]} << 24;
  *read = (value >> 10) & 1;
  *write = (value >> 22) & 1;
  return 0;
}

}  // namespace

int ReadFlashDescriptor() {
  SpiControllerState& spi = SpiController();
  if (!spi.hardware_sequencing || !spi.descriptor_valid || spi.base == nullptr) return 0;
  std::uint32_t map0 = 0;
  std::uint32_t components = 0;
  std::uint32_t upper_map1 = 0;
  if (ReadDword(kMap0, &map0) != 0 || ReadDword((map0 & 0xFF) * 16, &components) != 0 ||
      ReadDword(kUpperMap1, &upper_map1) != 0) {
    return 0;
  }
  const std::uint32_t declared = ((map0 >> 8) & 3) + 1;
  spi.component_count = declared < kMaxSpiComponents ? declared : kMaxSpiComponents;
  spi.total_flash_size = 0;
  for (std::uint32_t i = 0; i < spi.component_count; ++i) {
    SpiPartRecord& part = spi.parts[i];
    if (CopyString(part.name, 33, "<unknown>") != 0) return 0;
    part.jedec_id = 0;
    const std::uint32_t capabilities =
        os::MmioRead32(static_cast<std::uint8_t*>(spi.base) + spi_register::kCapabilitiesLower + 4 * i);
    part.write_granularity = (capabilities & 4) != 0 ? 64 : 1;
    const std::uint32_t density = (components >> (4 * i)) & 0xF;
    part.erase_opcode = 0xFF;
    // Codes above 7 are reserved: the size is not known, and nothing is added.
    if (density > kMaxDensityCode) {
      part.size = 0;
      PrintMessage(kLevelVerbose, "Flash component %u: reserved density code %u, size unknown\n", i + 1, density);
      continue;
    }
    part.size = (512u * 1024u) << density;
    spi.total_flash_size += part.size;
  }
  // The table lies in the descriptor; entries past its end are not read.
  const std::uint32_t table = (upper_map1 & 0xFF) * 16;
  std::uint32_t count = (upper_map1 >> 9) & 0x7F;
  if (count > (kDescriptorSize - table) / 8) count = (kDescriptorSize - table) / 8;
  gCapabilityCount = 0;
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint32_t id = 0;
    std::uint32_t value = 0;
    if (ReadDword(table + 8 * j, &id) != 0 || ReadDword(table + 8 * j + 4, &value) != 0) return 0;
    gCapabilityTable[j] = {(id & 0x0000FF00) | (id & 0xFF) << 16 | ((id >> 16) & 0xFF), value};
    gCapabilityCount = j + 1;
  }
  return 1;
}

int GetSpiComponentInfo(std::uint32_t number, std::uint32_t* jedec_id, std::uint32_t* register_value,
                        std::uint32_t* table_value) {
  if (jedec_id == nullptr || register_value == nullptr || table_value == nullptr) return 0;
  const SpiControllerState& spi = SpiController();
  if (spi.component_count == 0 || number < 1 || number > spi.component_count) return 0;
  const SpiPartRecord& part = spi.parts[number - 1];
  *jedec_id = part.jedec_id & 0x00FFFFFF;
  *register_value = part.capabilities;
  for (std::uint32_t j = 0; j < gCapabilityCount; ++j) {
    if (gCapabilityTable[j].jedec_id == *jedec_id) {
      *table_value = gCapabilityTable[j].capabilities;
      break;
    }
  }
  return static_cast<int>(number);
}

int GetGbeRegion(std::uint32_t* base, std::uint32_t* size) {
  if (base == nullptr || size == nullptr) return kErrInternal;
  if (!SpiController().descriptor_valid) {
    if (!gInvalidDescriptorReported) {
      gInvalidDescriptorReported = true;
      PrintMessage(kLevelError, "\nError %d: ", kErrInvalidDescriptor);
      PrintMessage(kLevelError, "%s", GetMessageText(kErrInvalidDescriptor));
      PrintMessage(kLevelError, "\n");
    }
    return kErrInvalidDescriptor;
  }
  void* spi = nullptr;
  const int result = GetSpiBar(&spi);
  if (result != 0) return result;
  const std::uint32_t reg = os::MmioRead32(static_cast<std::uint8_t*>(spi) + spi_register::kGbeRegion);
  const std::uint32_t base_field = reg & 0x7FFF;
  const std::uint32_t limit_field = (reg >> 16) & 0x7FFF;
  if (limit_field < base_field) {
    gInvalidDescriptorReported = true;
    return kErrNoRegion;
  }
  *base = base_field << 12;
  *size = ((reg >> 4) & 0x7FFF000) - *base + 0x1000;
  return 0;
}

int ReadHostEngineAccess(std::uint32_t* read, std::uint32_t* write) {
  if (read == nullptr || write == nullptr) return kErrInternal;
  if (!SpiController().descriptor_valid) return kErrInvalidDescriptor;
  return ReadMasterBits(0, read, write);
}

int ReadEcAccess(std::uint32_t* read, std::uint32_t* write) {
  if (read == nullptr || write == nullptr) return kErrInternal;
  return ReadMasterBits(0x10, read, write);
}

std::uint32_t GetBiosLockdown(void* base) { return Lockdown(gBiosLockdown, base); }
std::uint32_t GetGbeLockdown(void* base) { return Lockdown(gGbeLockdown, base); }

void ResetFlashDescriptor() {
  gCapabilityCount = 0;
  std::memset(gCapabilityTable, 0, sizeof(gCapabilityTable));
  gBiosLockdown = kLockdownUnknown;
  gGbeLockdown = kLockdownUnknown;
  gInvalidDescriptorReported = false;
}
