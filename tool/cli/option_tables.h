// The command-line engine's table types, the tool's tables, and the engine
// routines that the help and examples screens share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// ---- value descriptors --------------------------------------------------------
constexpr std::uint32_t kValueCopyText = 0x04;
constexpr std::uint32_t kValueStoreConstant = 0x08;
// Set on a record that continues the list begun by the record before it.
constexpr std::uint32_t kValueContinues = 0x40;

struct ValueDescriptor {
  void* destination;
  std::uint32_t kind;
  std::uint32_t bit;
  std::uint32_t size;  // of the destination, in bytes
  std::uint32_t constant;
  char text[20];
};

// ---- options and parameters --------------------------------------------------
constexpr std::uint16_t kRowSentinel = 0x40;

// Nonzero lets the help screen list the option.
using VisibilityTest = int (*)();

struct OptionEntry {
  const char* name;  // alternatives separated by '|' or a blank
  const ValueDescriptor* action;
  std::uint32_t parameter;  // row of the parameter table, 0 for none
  std::uint16_t flags;
  VisibilityTest visible;
  const char* description;  // empty: hidden on the help and examples screens
};

constexpr std::uint16_t kParameterRequired = 0x04;
constexpr std::uint16_t kParameterFreeText = 0x20;

struct ParameterEntry {
  const ValueDescriptor* values;
  std::uint32_t reserved;
  std::uint16_t flags;
  const char* label;
};

// ---- sequences ---------------------------------------------------------------
constexpr std::uint32_t kItemRequired = 0x04;
constexpr std::uint32_t kItemEnd = 0x40;  // this pair ends the items
constexpr std::size_t kMaxSequenceItems = 128;

struct SequenceItem {
  std::uint32_t option;
  std::uint32_t flags;
};

struct SequenceEntry {
  std::uint32_t command;
  SequenceItem items[kMaxSequenceItems];
};

// ---- what start-up hands the engine --------------------------------------------
struct CommandLineTables {
  std::span<const OptionEntry> options;        // first and last rows are sentinels
  std::span<const ParameterEntry> parameters;  // first and last rows are sentinels
  const SequenceEntry* sequences;  // ends with an entry whose first item is kItemEnd
  const char* program_name;
  const char* const* help_headers;  // each text list ends with an empty text
  const char* const* help_notes;
  const char* const* examples;
};

// Rows of the tool's option table.
enum OptionIndex : std::uint32_t {
  kOptionExp = 1,
  kOptionHelp = 2,
  kOptionVer = 3,
  kOptionPressaVer = 4,
  kOptionIntVer = 5,
  kOptionFeat = 6,
  kOptionValue = 7,
  kOptionFwSts = 8,
  kOptionVerbose = 9,
  kOptionPage = 10,
  kOptionNoTactor = 11,
  kOptionTactor = 12,
  kOptionFwStat = 13,
  kOptionSensorInfo = 14,
  kOptionDravik = 15,
};

// Capacity of the engine's per-parse state.
constexpr std::size_t kMaxOptionRows = 32;
constexpr std::size_t kMaxParameterRows = 8;
// ApplySequenceActions searches no further than this.
constexpr std::size_t kMaxSequenceSearch = 80;

extern const CommandLineTables kToolCommandLine;

// ---- engine routines ---------------------------------------------------------------
// The tables InitCommandLineEngine handed over; null before that.
const CommandLineTables* ActiveCommandLineTables();

// 0 when text equals one of the name's alternatives, 1 otherwise.
[[nodiscard]] int MatchOptionName(std::string_view name, std::string_view text, bool ignore_case);

// Applies a value-descriptor list to an argument: 0; 1 when the list or the
// argument is missing; 3 when a text does not fit; 49 for a destination of
// size 0; 52 when a copy fails.
[[nodiscard]] int ApplyValueDescriptors(const ValueDescriptor* list, const char* argument);

// The items of a sequence entry, up to the pair that ends them.
inline std::span<const SequenceItem> SequenceItems(const SequenceEntry& entry) {
  std::size_t count = 0;
  while (count < kMaxSequenceItems && (entry.items[count].flags & kItemEnd) == 0) ++count;
  return {entry.items, count};
}

// The entry that ends the sequence table.
inline bool IsLastSequence(const SequenceEntry& entry) { return (entry.items[0].flags & kItemEnd) != 0; }
