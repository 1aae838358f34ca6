#include "platform/smbios.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "os/firmware.h"
#include "os/memory.h"

namespace {

constexpr int kErrSmbiosKernel32 = 8;
constexpr int kErrSmbiosFunction = 6;
constexpr int kErrSmbiosRead = 7;
constexpr int kErrSmbiosNotFound = 7;

constexpr std::uint32_t kStructureHeaderSize = 4;
constexpr std::uint8_t kBiosMinimumLength = 22;
constexpr std::uint8_t kBiosStringOffsets[] = {4, 5, 8};  // by key: vendor, version, release date
constexpr std::uint32_t kWardenSetupPartsOffset = 8;
constexpr std::uint32_t kWardenSetupSignatureOffset = 56;
constexpr char kWardenSetupSignature[] = "Kesa";
constexpr std::uint8_t kWardenSetupMinimumLength = kWardenSetupSignatureOffset + 4;
constexpr char kWdxGroupName[] = "$WDX";
constexpr std::uint8_t kGroupMinimumLength = 6;  // name and the first item's type
constexpr std::uint8_t kNoOemType = 0xFF;
constexpr std::uint8_t kWdxVersion = 1;
constexpr std::uint8_t kWdxMaxEntries = 3;
constexpr std::uint32_t kWdxEntriesOffset = 6;
constexpr std::uint32_t kWdxEntrySize = 1 + kFwStatusCopySize;
constexpr char kWdxEntryName[] = "WDX1";

constexpr char kFormatError[] = "Incorrect SM BIOS table format found\n";
constexpr char kNotFound[] = "SM BIOS table entry point structure not found\n";

// The walk cursor: the next structure and the end of the table it lies in.
struct WalkCursor {
  const std::uint8_t* next = nullptr;
  const std::uint8_t* end = nullptr;
};
WalkCursor gWalk;

constexpr os::DWORD kRawSpare = 2;

struct HeapFreer {
  void operator()(std::uint8_t* block) const { os::HeapFree(block); }
};
using HeapBlock = std::unique_ptr<std::uint8_t[], HeapFreer>;

// Every query frees its table copy, so the cursor must not outlive it.
struct WalkReset {
  ~WalkReset() { gWalk = {}; }
};


std::uint16_t Word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

enum class Walk { kFound, kEnded, kBrokenAtStart, kBroken };

// Calls visit(structure, type, length, total size) for each structure up
// to the end-of-table structure, until it answers true.
template <class Visit>
Walk WalkTable(const std::vector<std::uint8_t>& table, Visit visit) {
  std::uint8_t type = 0;
  std::uint8_t length = 0;
  std::uint32_t total_size = 0;
  const std::uint8_t* structure = nullptr;
  if (NextSmbiosStructure(table.data(), &type, &length, &total_size, &structure,
                          static_cast<std::uint32_t>(table.size())) != 0) {
    return Walk::kBrokenAtStart;
  }
  while (type != kSmbiosTypeEndOfTable) {
    if (visit(structure, type, length, total_size)) return Walk::kFound;
    if (NextSmbiosStructure(nullptr, &type, &length, &total_size, &structure, 0) != 0) return Walk::kBroken;
  }
  return Walk::kEnded;
}

// What a walk that found nothing reports: 7 under -VERBOSE, else 0.
[[nodiscard]] int ReportWalk(Walk walk) {
  if (walk == Walk::kBrokenAtStart) {
    PrintMessage(kLevelVerboseWarning, kFormatError);
    return kErrSmbiosNotFound;
  }
  if (walk == Walk::kBroken && gSettings.Verbose != 0) PrintMessage(kLevelVerboseWarning, kFormatError);
  if (gSettings.Verbose != 0) {
    PrintMessage(kLevelVerbose, kNotFound);
    return kErrSmbiosNotFound;
  }
  return 0;
}

}  // namespace

std::vector<std::uint8_t> LoadSmbiosTable(std::uint32_t* size) {
  if (size == nullptr) return {};
  *size = 0;
  const os::HMODULE kernel32 = os::GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) {
    PrintMessage(kLevelError, "%s", GetMessageText(kErrSmbiosKernel32));
    return {};
  }
  const auto get_table =
      reinterpret_cast<os::GetSystemFirmwareTableFn>(os::GetProcAddress(kernel32, "GetSystemFirmwareTable"));
  if (get_table == nullptr) {
    PrintMessage(kLevelError, "%s", GetMessageText(kErrSmbiosFunction));
    return {};
  }

  const os::UINT needed = get_table(os::kFirmwareProviderRsmb, 0, nullptr, 0);
  if (needed == 0) {
    PrintMessage(kLevelError, GetMessageText(kErrSmbiosRead), static_cast<int>(os::GetLastError()));
    return {};
  }
  // Two spare bytes past the table, as the system's own readers allocate.
  if (needed > std::numeric_limits<os::DWORD>::max() - kRawSpare) return {};
  const os::DWORD allocated = needed + kRawSpare;
  const HeapBlock raw(static_cast<std::uint8_t*>(os::HeapAlloc(allocated)));
  if (raw == nullptr) return {};
  std::memset(raw.get(), 0, allocated);
  // A table that grew since the size query answers a size larger than the
  // buffer and fills nothing.
  const os::UINT read = get_table(os::kFirmwareProviderRsmb, 0, raw.get(), allocated);
  if (read == 0 || read > allocated) {
    PrintMessage(kLevelError, GetMessageText(kErrSmbiosRead), static_cast<int>(os::GetLastError()));
    return {};
  }

  os::RawSmbiosHeader header{};
  if (read < sizeof(header)) {
    PrintMessage(kLevelVerboseWarning, kFormatError);
    return {};
  }
  std::memcpy(&header, raw.get(), sizeof(header));
  if (header.length == 0 || header.length > read - sizeof(header)) {
    PrintMessage(kLevelVerboseWarning, kFormatError);
    return {};
  }
  std::vector<std::uint8_t> table;
  try {
    table.assign(raw.get() + sizeof(header), raw.get() + sizeof(header) + header.length);
  } catch (const std::bad_alloc&) {
    return {};
  }
  *size = header.length;
  return table;
}

int NextSmbiosStructure(const std::uint8_t* table, std::uint8_t* type, std::uint8_t* length,
                        std::uint32_t* total_size, const std::uint8_t** structure, std::uint32_t table_size) {
  if (type == nullptr || length == nullptr || total_size == nullptr || structure == nullptr) return -1;
  if (table != nullptr) gWalk = {table, table + table_size};
  const std::uint8_t* const at = gWalk.next;
  if (at == nullptr) return -1;
  // Until this structure proves whole, there is nothing to go on with.
  gWalk.next = nullptr;
  const std::uint32_t left = static_cast<std::uint32_t>(gWalk.end - at);
  if (left < kStructureHeaderSize) return -1;
  const std::uint8_t formatted = at[1];
  if (formatted < kStructureHeaderSize || formatted > left) return -1;

  if (at[0] != *type || formatted != *length) {
    PrintMessage(kLevelVerbose, "    Table Type %3d ( 0x %02X ) found, size of %3d (0x %02X ) bytes \n", *type,
                 *type, static_cast<int>(*total_size), *total_size);
  }

  // The string set ends with two zeros, the first of them possibly the
  // terminator of the last string.
  std::uint32_t end = formatted;
  while (end + 1 < left && (at[end] != 0 || at[end + 1] != 0)) ++end;
  if (end + 1 >= left) return -1;

  *type = at[0];
  *length = formatted;
  *total_size = end + 2;
  *structure = at;
  gWalk.next = at + *total_size;
  return 0;
}

const char* GetSmbiosString(const std::uint8_t* structure, std::uint8_t index, std::uint32_t total_size) {
  if (structure == nullptr || index == 0 || total_size < 2) return nullptr;
  std::uint32_t at = structure[1];
  for (int number = 1;; ++number) {
    // An empty string ends the set.
    if (at >= total_size || structure[at] == 0) return nullptr;
    const auto* text = reinterpret_cast<const char*>(structure + at);
    const void* terminator = std::memchr(text, 0, total_size - at);
    if (terminator == nullptr) return nullptr;
    if (number == index) return text;
    at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(terminator) - structure) + 1;
  }
}

std::uint32_t GetBiosString(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t length, int key,
                            char* output) {
  if (structure == nullptr || output == nullptr) return 0;
  if (total_size < kBiosMinimumLength || length < kBiosMinimumLength || length > total_size) return 0;
  if (key < 0 || key >= static_cast<int>(sizeof(kBiosStringOffsets))) return 0;
  const char* text = GetSmbiosString(structure, structure[kBiosStringOffsets[key]], total_size);
  if (text == nullptr) return 0;
  if (CopyString(output, kSmbiosInfoSize, text) != 0) return 0;
  return static_cast<std::uint32_t>(std::strlen(output) + 1);
}

std::uint32_t GetWardenSetupVersion(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t length,
                                    char* output) {
  if (structure == nullptr || output == nullptr) return 0;
  if (length < kWardenSetupMinimumLength || length > total_size) return 0;
  const std::string_view signature(reinterpret_cast<const char*>(structure + kWardenSetupSignatureOffset),
                                   sizeof(kWardenSetupSignature) - 1);
  if (!EqualsIgnoringCase(signature, kWardenSetupSignature)) {
    return 0;
  }
  const std::uint8_t* parts = structure + kWardenSetupPartsOffset;
  if (FormatString(output, kSmbiosInfoSize, kSmbiosInfoSize - 1, "%d.%d.%d.%04d", Word(parts), Word(parts + 2),
                   Word(parts + 4), Word(parts + 6)) != 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(std::strlen(output));
}

int FindSmbiosInfo(char* output, std::uint8_t type, int key) {
  if (output == nullptr) return kErrMissingArgument;
  std::memset(output, 0, kSmbiosInfoSize);
  const WalkReset reset;
  std::uint32_t size = 0;
  const std::vector<std::uint8_t> table = LoadSmbiosTable(&size);
  Walk walk = Walk::kEnded;
  if (size != 0) {
    walk = WalkTable(table, [&](const std::uint8_t* structure, std::uint8_t found, std::uint8_t length,
                                std::uint32_t total_size) {
      if (found != type) return false;
      if (type == kSmbiosTypeBios) return GetBiosString(structure, total_size, length, key, output) != 0;
      if (type == kSmbiosTypeWardenSetup) return GetWardenSetupVersion(structure, total_size, length, output) != 0;
      return false;
    });
    if (walk == Walk::kFound) return 0;
  }
  output[0] = '\0';
  return ReportWalk(walk);
}

std::uint32_t FindWdxStatusEntry(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t* output) {
  if (structure == nullptr || output == nullptr || total_size < kStructureHeaderSize) return 0;
  const std::uint8_t length = structure[1];
  if (length < kWdxEntriesOffset || length > total_size) return 0;
  const std::uint8_t count = structure[5];
  if (structure[4] != kWdxVersion || count < 1 || count > kWdxMaxEntries) return 0;
  for (std::uint32_t entry = 0; entry < count; ++entry) {
    const std::uint32_t at = kWdxEntriesOffset + entry * kWdxEntrySize;
    // Entries the formatted area does not hold are not there.
    if (at + kWdxEntrySize > length) return 0;
    const char* name = GetSmbiosString(structure, structure[at], total_size);
    if (name != nullptr && EqualsIgnoringCase(name, kWdxEntryName)) {
      std::memcpy(output, structure + at + 1, kFwStatusCopySize);
      return kFwStatusCopySize;
    }
  }
  return 0;
}

int ReadFwStatusFromSmbios(std::uint8_t* output) {
  if (output == nullptr) return kErrMissingArgument;
  std::memset(output, 0, kFwStatusCopySize);
  const WalkReset reset;
  std::uint32_t size = 0;
  const std::vector<std::uint8_t> table = LoadSmbiosTable(&size);
  if (size == 0) return kErrSmbiosNotFound;

  // The "$WDX" group names the OEM type that holds the copy. Without one the
  // copy is looked for in structures of type 0xFF.
  std::uint8_t oem_type = kNoOemType;
  Walk walk = WalkTable(table, [&](const std::uint8_t* structure, std::uint8_t type, std::uint8_t length,
                                   std::uint32_t total_size) {
    if (type != kSmbiosTypeGroup || length < kGroupMinimumLength) return false;
    const char* name = GetSmbiosString(structure, structure[4], total_size);
    if (name == nullptr || !EqualsIgnoringCase(name, kWdxGroupName) || structure[5] == kNoOemType) return false;
    oem_type = structure[5];
    return true;
  });
  // A table whose first structure is unreadable has nothing for a second walk.
  if (walk == Walk::kBrokenAtStart) return ReportWalk(walk);

  walk = WalkTable(table, [&](const std::uint8_t* structure, std::uint8_t type, std::uint8_t, std::uint32_t total_size) {
    return type == oem_type && FindWdxStatusEntry(structure, total_size, output) == kFwStatusCopySize;
  });
  if (walk == Walk::kFound) return 0;
  std::memset(output, 0, kFwStatusCopySize);
  return ReportWalk(walk);
}
