// The NVAR variable table: every engine configuration variable the tool
// knows, the value names its values are shown with, and lookup by name.
#pragma once

#include <cstdint>

struct NvarEntry;

// A row's display handler. `target` is the expected bytes (mode 2), the
// expected text (mode 3) or the NvarResult (mode 4); `target_length` the
// expected value's length.
using NvarHandler = int (*)(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                            void* target, std::uint32_t target_length);

constexpr std::uint32_t kNvarPathSize = 64;
constexpr std::uint32_t kNvarNameSize = 85;

struct NvarEntry {
  std::uint32_t found;  // 1 in a caller's copy once the lookup filled it
  char path[kNvarPathSize];
  char display_name[kNvarNameSize];
  char short_name[kNvarNameSize];
  std::uint32_t item_id;  // the item header's id (flag kNvarItemHeader), else 999
  std::uint32_t flags;
  std::uint32_t reserved;
  std::uint8_t display_mask;  // 0: never shown
  std::uint32_t size;
  const std::uint32_t* value_names;  // index list into NvarValueNames, or none
  std::uint8_t value_mask;           // applied to the first value byte before matching names
  NvarHandler handler;
  std::uint32_t offset;
  std::uint32_t unused[4] = {};
};

// Flag bits the tool acts on.
constexpr std::uint32_t kNvarFindable = 0x400;
constexpr std::uint32_t kNvarHashed = 0x100;
constexpr std::uint32_t kNvarItemHeader = 0x40;
constexpr std::uint32_t kNvarString = 0x10;
constexpr std::uint32_t kNvarEncrypted = 0x02;

constexpr std::uint32_t kNvarNoItem = 999;
constexpr std::uint32_t kNvarItemHeaderSize = 8;
constexpr std::uint32_t kNvarHashSize = 32;

constexpr int kNvarRowCount = 104;
extern const NvarEntry NvarTable[kNvarRowCount];
constexpr const char* kNvarEndName = "End_Of_NVAR_List";

struct NvarValueName {
  char name[80];
  std::uint8_t value;
};
constexpr int kNvarValueNameCount = 95;
extern const NvarValueName NvarValueNames[kNvarValueNameCount];
// An index list ends at the first index past the table.
constexpr std::uint32_t kNvarListEnd = 0xFF;

// The lists the rows use.
extern const std::uint32_t kNvarBooleanList[];
extern const std::uint32_t kNvarEnabledList[];
extern const std::uint32_t kNvarInvertedEnabledList[];
extern const std::uint32_t kNvarYesList[];
extern const std::uint32_t kNvarInvertedYesList[];
extern const std::uint32_t kNvarLanWellList[];
extern const std::uint32_t kNvarWlanWellList[];
extern const std::uint32_t kNvarGlueLogicList[];
extern const std::uint32_t kNvarEmulationList[];
extern const std::uint32_t kNvarProfileList[];
extern const std::uint32_t kNvarCertificateActiveList[];
extern const std::uint32_t kNvarPrivacyList[];
extern const std::uint32_t kNvarSmbusList[];
extern const std::uint32_t kNvarEnforcementList[];

// Fills `entry` with the row named `name` (display or short name, any case).
// 0 found, 1 not found. A copy already marked found is taken as filled.
[[nodiscard]] int FindNvarEntry(const char* name, NvarEntry* entry);
