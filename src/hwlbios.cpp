// Firmware tables in low physical memory: the ACPI root pointer, the root
// table and the MCFG and ASF! tables it lists, the SMBIOS entry point and
// structure table, the PCI IRQ routing table and the iSCSI boot table.
//
// Memory is read by mapping a range, copying from it and unmapping it. Table
// contents are trusted except for their lengths: every length that drives an
// allocation or a copy is held to the header it must cover and to the
// window it is read from, so a bad table is refused instead of overrun.
#include <algorithm>
#include <array>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kTableTrace = 0x400000;  // the ACPI, SMBIOS and routing tables serve PCI set-up
constexpr HWL_DEBUG_MASK kIbftTrace = 0x200;

constexpr std::uint32_t kStep = 16;
constexpr std::uint32_t kPiece = 0x1000;  // scans copy this much of a window at a time

constexpr std::uint32_t kAcpiHeaderSize = 36;
constexpr std::uint32_t kMaxRsdtLength = 0x1000;  // a page: 1,015 entries, far more than firmware lists
constexpr std::uint32_t kRsdtAddressOffset = 16;
constexpr std::uint32_t kMcfgSize = 52;  // the header, 8 reserved bytes and the first allocation
constexpr std::uint32_t kMcfgBaseOffset = 44;

constexpr std::uint32_t kSmbiosTableLengthOffset = 0x16;
constexpr std::uint32_t kSmbiosTableAddressOffset = 0x18;

constexpr std::uint32_t kPirHeaderSize = 32;
constexpr std::uint32_t kPirSizeOffset = 6;

constexpr std::uint64_t kIbftScanStart = 0xA0000;
constexpr std::uint64_t kIbftScanEnd = 0x100000;
constexpr std::uint32_t kIbftFirstChunk = 0x60000;
constexpr std::uint32_t kIbftHeaderCopy = 48;
constexpr std::uint32_t kIbftOemIdOffset = 10;
constexpr std::uint32_t kIbftOemTableIdOffset = 16;
constexpr std::uint32_t kIbftOemTableIdSize = 8;
constexpr std::uint32_t kIbftNic1Offset = 248;
constexpr std::uint32_t kIbftNic2Offset = 408;
constexpr char kIbftOemId[] = "ARVAN";

std::uint32_t Load32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t Load16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

// A mapped range of physical memory, given back when it goes out of scope.
class Mapping {
 public:
  Mapping(std::uint64_t physical, std::uint32_t length) : physical_(physical), length_(length) {
    status_ = HwlMapPhysicalMemory(&address_, physical, &length_);
    if (status_ != HWL_SUCCESS) address_ = 0;
  }
  ~Mapping() {
    // Nothing is left to do about a mapping that will not go.
    if (address_ != 0) (void)HwlUnmapPhysicalMemory(address_, physical_, length_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  bool ok() const { return address_ != 0; }
  HWL_STATUS status() const { return status_; }
  HWL_DEVICE_ADDRESS address() const { return address_; }
  void Read(std::uint32_t offset, void* out, std::uint32_t count) const {
    HwlCopyFromMappedMemory(out, address_ + offset, count);
  }

 private:
  std::uint64_t physical_;
  std::uint32_t length_;
  HWL_DEVICE_ADDRESS address_ = 0;
  HWL_STATUS status_;
};

// Copies `count` bytes of physical memory; false when they cannot be mapped.
bool ReadPhysical(std::uint64_t physical, void* out, std::uint32_t count) {
  const Mapping mapping(physical, count);
  if (!mapping.ok()) return false;
  mapping.Read(0, out, count);
  return true;
}

// A heap block of the library's, freed when it goes out of scope.
class Block {
 public:
  explicit Block(std::uint32_t size) : bytes_(static_cast<std::uint8_t*>(HwlAllocateMemory(size, __FILE__, __LINE__))) {}
  ~Block() { HwlFreeMemory(bytes_, __FILE__, __LINE__); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  std::uint8_t* get() const { return bytes_; }

 private:
  std::uint8_t* bytes_;
};

// The offset of the first 16-byte step in [from, end) of a window of
// `window_length` bytes mapped at `window` that starts with the `size`
// bytes of `signature` (4 unless given), or `end`. The window is copied a
// piece at a time: in driver mode that is one request per piece instead of
// one per step. Each piece is searched for the signature's first byte, and
// only the steps that start with it are compared: most steps hold none.
std::uint32_t NextSignature(HWL_DEVICE_ADDRESS window, std::uint32_t window_length, std::uint32_t from,
                            std::uint32_t end, const char* signature, std::uint32_t size = 4) {
  if (window_length < size) return end;
  std::array<std::uint8_t, kPiece> piece;
  std::uint32_t piece_start = 0;
  std::uint32_t piece_end = 0;
  const std::uint32_t last = std::min(end, window_length - size + 1);
  const auto step_from = [&](std::uint32_t at, std::uint32_t offset) {  // the first step at or after `offset`
    return at + (offset - at + kStep - 1) / kStep * kStep;
  };
  for (std::uint32_t at = from; at < last;) {
    if (at + size > piece_end) {
      piece_start = at;
      piece_end = at + std::min(kPiece, window_length - at);
      HwlCopyFromMappedMemory(piece.data(), window + piece_start, piece_end - piece_start);
    }
    // The steps that the piece holds whole start below `stop`.
    const std::uint32_t stop = std::min(last, piece_end - size + 1);
    const auto* hit = static_cast<const std::uint8_t*>(
        std::memchr(piece.data() + (at - piece_start), static_cast<unsigned char>(signature[0]), stop - at));
    if (hit == nullptr) {
      at = step_from(at, stop);
      continue;
    }
    const std::uint32_t found = piece_start + static_cast<std::uint32_t>(hit - piece.data());
    if (step_from(at, found) != found) {
      at = step_from(at, found);
      continue;
    }
    if (std::memcmp(hit, signature, size) == 0) return found;
    at = found + kStep;
  }
  return end;
}

// ---- the root table walk ----------------------------------------------------------

// The MCFG and ASF! walks differ only in their trace texts.
struct RsdtWalk {
  const char* signature;
  const char* rsdp_not_found;  // null: not traced
  const char* rsdp_found;
  const char* rsdt_signature_mismatch;
  const char* entry_count;
  const char* entry;
  const char* signature_mismatch;
};

constexpr RsdtWalk kMcfgWalk = {
    "MCFG",
    nullptr,
    "Rsdp entry found in SMBIOS table!!\n",
    "RSDT signature does not match\n",
    "max entries in hex %x\n",
    "The physical address of Entry no. %d is 0x%08x\n",
    "ASF signature does not match\n",
};

constexpr RsdtWalk kAsfWalk = {
    "ASF!",
    "Rsdp entry not found in SMBIOS table\n",
    "Rsdp entry found in SMBIOS table\n",
    "Rsdp signature doesnt match.\n",
    "max entries 0x%x\n",
    "The physical address of Entry no. %d is %08x\n",
    "ASF signature doesnt match.\n",
};

// The physical address of the first table the root table lists with the
// walk's signature, or 0.
std::uint32_t WalkRsdt(const RsdtWalk& walk, std::uint64_t start) {
  const std::uint64_t rsdp = HwlFindRsdp(start);
  if (rsdp == 0) {
    if (walk.rsdp_not_found != nullptr) HwlDebugPrint(kTableTrace, "%s", walk.rsdp_not_found);
    return 0;
  }
  HwlDebugPrint(kTableTrace, "%s", walk.rsdp_found);
  std::uint8_t field[4];
  if (!ReadPhysical(rsdp + kRsdtAddressOffset, field, sizeof(field))) return 0;
  const std::uint32_t rsdt = Load32(field);
  HwlDebugPrint(kTableTrace, "the physical addres for RSD table is 0x%x\n", rsdt);

  std::uint8_t header[kAcpiHeaderSize];
  if (!ReadPhysical(rsdt, header, sizeof(header))) return 0;
  if (std::memcmp(header, "RSDT", 4) != 0) {
    HwlDebugPrint(kTableTrace, "%s", walk.rsdt_signature_mismatch);
    return 0;
  }
  const std::uint32_t length = Load32(header + 4);
  HwlDebugPrint(kTableTrace, walk.entry_count, length);
  // A length short of the header lists no entries; a longer one than a root
  // table can need is held to that rather than allocated, copied and walked
  // as it stands.
  if (length <= kAcpiHeaderSize) return 0;
  const std::uint32_t bounded = std::min(length, kMaxRsdtLength);
  const std::uint32_t entries = (bounded - kAcpiHeaderSize) / 4;
  if (entries == 0) return 0;
  const Block table(bounded);
  if (table.get() == nullptr) return 0;
  if (!ReadPhysical(rsdt, table.get(), bounded)) return 0;

  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t entry = Load32(table.get() + kAcpiHeaderSize + 4 * i);
    HwlDebugPrint(kTableTrace, walk.entry, static_cast<int>(i), entry);
    std::uint8_t signature[4];
    if (!ReadPhysical(entry, signature, sizeof(signature))) return 0;
    if (signature[0] == 0) continue;
    HwlDebugPrint(kTableTrace, "Some signature found\n");
    // Compared as one word: a walk compares up to a page of entries, and a
    // call per entry costs more than the word.
    if (Load32(signature) == Load32(reinterpret_cast<const std::uint8_t*>(walk.signature))) return entry;
    HwlDebugPrint(kTableTrace, "%s", walk.signature_mismatch);
  }
  return 0;
}

struct McfgCache {
  bool found = false;
  std::uint32_t base = 0;
};
McfgCache gMcfgCache;

}  // namespace

// ---- ACPI ------------------------------------------------------------------------------

// The window is mapped once rather than 8 bytes at each of its 8,192 steps:
// the answer is the same for a fraction of the driver requests.
std::uint64_t HwlFindRsdp(std::uint64_t start) {
  const Mapping window(start, HWL_BIOS_SCAN_WINDOW);
  if (!window.ok()) return 0;
  const std::uint32_t at =
      NextSignature(window.address(), HWL_BIOS_SCAN_WINDOW, 0, HWL_BIOS_SCAN_WINDOW, "RSD PTR ", 8);
  return at == HWL_BIOS_SCAN_WINDOW ? 0 : start + at;
}

std::uint32_t HwlFindMcfgBase(std::uint64_t start) {
  const std::uint32_t mcfg = WalkRsdt(kMcfgWalk, start);
  if (mcfg == 0) return 0;
  std::uint8_t table[kMcfgSize];
  if (!ReadPhysical(mcfg, table, sizeof(table))) return 0;
  // A table too short for one allocation has no base to give.
  if (Load32(table + 4) < kMcfgSize) return 0;
  return Load32(table + kMcfgBaseOffset);
}

std::uint64_t HwlFindAsfTable(std::uint32_t* length, std::uint64_t start) {
  const std::uint32_t asf = WalkRsdt(kAsfWalk, start);
  if (asf == 0) return 0;
  if (length != nullptr) {
    std::uint8_t header[8];
    if (!ReadPhysical(asf, header, sizeof(header))) return 0;
    *length = Load32(header + 4);
  }
  return asf;
}

HWL_STATUS HwlGetPciExConfigAddress(const HWL_DEVICE_LOCATION* location, std::uint32_t* address) {
  if (location == nullptr || address == nullptr) return HWL_INVALID_PARAMETER;
  if (gMcfgCache.found) {
    HwlDebugPrint(kTableTrace, "Mcfg ACPI table Base Address was already found = %X\n", gMcfgCache.base);
  } else {
    const std::uint32_t base = HwlFindMcfgBase(HWL_BIOS_SCAN_START);
    if (base == 0) {
      HwlDebugPrint(kTableTrace, "Mcfg ACPI table not found\n");
      return HwlStatus(kHwlAcpiBiosTableWasNotFound);
    }
    HwlDebugPrint(kTableTrace, "Mcfg ACPI table Base Address = %X\n", base);
    gMcfgCache = {true, base};
  }
  // Only the first allocation is used, so the segment is not.
  const std::uint32_t packed = location->packed;
  const std::uint32_t bus = packed & 0xFF;
  const std::uint32_t device = (packed >> 8) & 0x1F;
  const std::uint32_t function = (packed >> 13) & 0x7;
  *address = gMcfgCache.base | bus << 20 | device << 15 | function << 12;
  HwlDebugPrint(kTableTrace, "PCI-E Base Address for current adapter = %X\n", *address);
  return HWL_SUCCESS;
}

HWL_STATUS HwlCheckMcfgTable() {
  if (HwlFindRsdp(HWL_BIOS_SCAN_START) == 0) return HwlStatus(kHwlRsdpBiosTableWasNotFound);
  if (HwlFindMcfgBase(HWL_BIOS_SCAN_START) == 0) {
    HwlDebugPrint(kTableTrace, "Mcfg table not found\n");
    return HwlStatus(kHwlAcpiBiosTableWasNotFound);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlCheckAsfTable() {
  if (HwlFindRsdp(HWL_BIOS_SCAN_START) == 0) return HwlStatus(kHwlRsdpBiosTableWasNotFound);
  if (HwlFindAsfTable(nullptr, HWL_BIOS_SCAN_START) == 0) return HwlStatus(kHwlAcpiBiosTableWasNotFound);
  return HWL_SUCCESS;
}

void HwlResetMcfgCache() { gMcfgCache = {}; }

// ---- SMBIOS ----------------------------------------------------------------------------

std::uint64_t HwlFindSmbiosEntryPoint() {
  const Mapping window(HWL_BIOS_SCAN_START, HWL_BIOS_SCAN_WINDOW);
  if (!window.ok()) return 0;
  const std::uint32_t at = NextSignature(window.address(), HWL_BIOS_SCAN_WINDOW, 0, HWL_BIOS_SCAN_WINDOW, "_SM_");
  return at == HWL_BIOS_SCAN_WINDOW ? 0 : HWL_BIOS_SCAN_START + at;
}

HWL_STATUS HwlReadSmbiosTable(std::uint8_t* entry_point, void* table, std::uint32_t* length) {
  const HWL_STATUS not_implemented = HwlStatus(kHwlNotImplemented);
  const std::uint64_t at = HwlFindSmbiosEntryPoint();
  if (at == 0) return not_implemented;
  if (entry_point == nullptr) return HWL_INVALID_PARAMETER;
  {
    const Mapping entry(at, HWL_SMBIOS_ENTRY_POINT_SIZE);
    if (!entry.ok()) return entry.status();
    entry.Read(0, entry_point, HWL_SMBIOS_ENTRY_POINT_SIZE);
  }
  const std::uint32_t table_length = Load16(entry_point + kSmbiosTableLengthOffset);
  const std::uint32_t table_address = Load32(entry_point + kSmbiosTableAddressOffset);

  if (table == nullptr && length == nullptr) return HWL_SUCCESS;  // only the entry point was asked for
  if (table == nullptr) {
    *length = table_length;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  if (length == nullptr) return HWL_INVALID_PARAMETER;
  if (*length < table_length) {
    *length = table_length;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  *length = table_length;
  if (table_length == 0) return HWL_SUCCESS;  // nothing to map
  const Mapping structures(table_address, table_length);
  if (structures.ok()) structures.Read(0, table, table_length);
  return structures.status();
}

// ---- PCI IRQ routing ------------------------------------------------------------------

HWL_DEVICE_ADDRESS HwlFindIrqRoutingTable(HWL_DEVICE_ADDRESS window) {
  if (window == 0) return 0;
  for (std::uint32_t at = 0; at < HWL_BIOS_SCAN_WINDOW; at += kStep) {
    at = NextSignature(window, HWL_BIOS_SCAN_WINDOW, at, HWL_BIOS_SCAN_WINDOW, "$PIR");
    if (at == HWL_BIOS_SCAN_WINDOW) break;
    // The header as far as the window holds it: the size field is always in.
    std::uint8_t header[kPirHeaderSize] = {};
    HwlCopyFromMappedMemory(header, window + at, std::min(kPirHeaderSize, HWL_BIOS_SCAN_WINDOW - at));
    const std::uint32_t size = Load16(header + kPirSizeOffset);
    if (size <= kPirHeaderSize || size % 16 != 0) {
      HwlDebugPrint(kTableTrace, "IRQ table size of %d bytes not valid.\n", static_cast<int>(size));
      continue;
    }
    // A table that runs past the window would be copied from past the mapping.
    if (size > HWL_BIOS_SCAN_WINDOW - at) {
      HwlDebugPrint(kTableTrace, "IRQ table of %d bytes runs past the end of the scanned memory.\n",
                    static_cast<int>(size));
      continue;
    }
    return window + at;
  }
  return 0;
}

HWL_STATUS HwlReadIrqRoutingTable(void* buffer, std::uint32_t* length) {
  const Block header(kPirHeaderSize);
  if (header.get() == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  const Mapping window(HWL_BIOS_SCAN_START, HWL_BIOS_SCAN_WINDOW);
  if (!window.ok()) return window.status();
  const HWL_DEVICE_ADDRESS table = HwlFindIrqRoutingTable(window.address());
  if (table == 0) return HwlStatus(kHwlNotImplemented);
  HwlCopyFromMappedMemory(header.get(), table, kPirHeaderSize);
  const std::uint32_t size = Load16(header.get() + kPirSizeOffset);
  if (length == nullptr) return HWL_INVALID_PARAMETER;
  if (*length < size) {
    *length = size;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  *length = size;
  if (buffer == nullptr) return HWL_INVALID_PARAMETER;
  HwlCopyFromMappedMemory(buffer, table, size);
  return HWL_SUCCESS;
}

// ---- iSCSI boot table ------------------------------------------------------------------

std::uint64_t HwlFindIbftInRange(std::uint64_t start, std::uint32_t length) {
  // A range too short for a whole table has no offset to try.
  if (length <= HWL_IBFT_SIZE) return 0;
  const Mapping range(start, length);
  if (!range.ok()) return 0;
  const std::uint32_t end = length - HWL_IBFT_SIZE;
  for (std::uint32_t at = 0; at < end; at += kStep) {
    at = NextSignature(range.address(), length, at, end, "iBFT");
    if (at == end) break;
    HwlDebugPrint(kIbftTrace, "Found a match for the table's signature. Checking for ARVAN OEM ID\n");
    std::uint8_t header[kIbftHeaderCopy];
    range.Read(at, header, sizeof(header));
    if (std::memcmp(header + kIbftOemIdOffset, kIbftOemId, 5) == 0) {
      HwlDebugPrint(kIbftTrace, "OEM ID Matched. Returning address of the table.\n");
      return start + at;
    }
    HwlDebugPrint(kIbftTrace, "OEM ID did not match (%.*s)\n", static_cast<int>(kIbftOemTableIdSize),
                  reinterpret_cast<const char*>(header + kIbftOemTableIdOffset));
  }
  return 0;
}

std::uint64_t HwlFindIbft() {
  // Built as the answer in waiting; the search answers an address, so only
  // its text is registered.
  static_cast<void>(HwlStatus(kHwlMemoryMappingFailed));
  std::uint32_t chunk = kIbftFirstChunk;
  bool mapped = false;
  while (chunk > HWL_IBFT_SIZE) {
    if (Mapping(kIbftScanStart, chunk).ok()) {
      mapped = true;
      break;
    }
    chunk /= 2;
  }
  HwlDebugPrint(kIbftTrace, "Scanning low mem for iBFT table in %d byte chunks\n", static_cast<int>(chunk));
  if (!mapped) {
    HwlDebugPrint(kIbftTrace, "HwlMmapFailed, cannot look for iSCSI table\n");
    return 0;
  }
  for (std::uint64_t at = kIbftScanStart; at < kIbftScanEnd - HWL_IBFT_SIZE; at += chunk) {
    const std::uint64_t found = HwlFindIbftInRange(at, chunk);
    if (found != 0) {
      HwlDebugPrint(kIbftTrace, "Found iSCSI table at address 0x%08x\n", static_cast<std::uint32_t>(found));
      return found;
    }
  }
  return 0;
}

bool HwlIsIscsiBootAdapter(const HWL_DEVICE_LOCATION* location) {
  if (location == nullptr) return false;
  const Block table(HWL_IBFT_SIZE);
  if (table.get() == nullptr) return false;
  HwlDebugPrint(kIbftTrace, "Testing adapter for iSCSI boot\n");
  const std::uint64_t at = HwlFindIbft();
  if (at == 0) return false;
  HwlDebugPrint(kIbftTrace, "Table was found. Comparing bus/dev/funcs.\n");
  if (!ReadPhysical(at, table.get(), HWL_IBFT_SIZE)) return false;

  const std::uint32_t packed = location->packed;
  const std::uint32_t bus = packed & 0xFF;
  const std::uint32_t device = (packed >> 8) & 0x1F;
  const std::uint32_t function = (packed >> 13) & 0x7;
  const auto matches = [&](int nic, std::uint32_t offset) {
    const std::uint16_t word = Load16(table.get() + offset);
    const std::uint32_t nic_bus = word >> 8;
    const std::uint32_t nic_device = (word >> 3) & 0x1F;
    const std::uint32_t nic_function = word & 0x7;
    HwlDebugPrint(kIbftTrace, "Testing against nic %d @ b/d/f = %d/%d/%d\n", nic, static_cast<int>(nic_bus),
                  static_cast<int>(nic_device), static_cast<int>(nic_function));
    return nic_bus == bus && nic_device == device && nic_function == function;
  };
  const bool found = matches(1, kIbftNic1Offset) || matches(2, kIbftNic2Offset);
  HwlDebugPrint(kIbftTrace, "iSCSI table was %s\n", found ? "Found" : "Not Found");
  return found;
}
