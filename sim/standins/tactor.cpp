// The sensor-hub library stand-in. It answers from the machine description
// and checks what its caller passes the way the real library relies on it.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "os/tactor.h"
#include "sim/core/record_fields.h"
#include "sim/machine.h"
#include "sim/standins/stand_ins.h"

namespace sim {
namespace {

constexpr int kRefused = -1;

// The records as the library reads and writes them, whatever its callers
// declare. The command record is the library's own; it keeps the command
// text at its start.
constexpr std::size_t kCommandRecordSize = 20492;
// An entry: a 32-bit status, then a terminated text.
constexpr std::size_t kEntrySize = 20484;
constexpr std::size_t kEntryText = 4;
constexpr std::size_t kEntryTextSize = 20480;
// The result list: the entries' 32-bit address, then their signed 32-bit count.
constexpr std::size_t kListEntries = 0;
constexpr std::size_t kListCount = 4;
static_assert(sizeof(std::uintptr_t) == 4, "the library serves 32-bit programs: an address is one 32-bit word");

std::uint8_t* EntriesOf(const void* list) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(LoadU32(list, kListEntries)));
}

void SetList(void* list, const std::uint8_t* entries, std::int32_t count) {
  StoreU32(list, kListEntries, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entries)));
  StoreU32(list, kListCount, static_cast<std::uint32_t>(count));
}

void CopyText(char* destination, std::size_t size, const std::string& text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

void FillEntry(std::uint8_t* entry, std::uint32_t status, const std::string& text) {
  StoreU32(entry, 0, status);
  CopyText(reinterpret_cast<char*>(entry + kEntryText), kEntryTextSize, text);
}

int PrepareTactorInfoHelp(char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return kRefused;
  CopyText(buffer, size, Current().tactor().help);
  return 0;
}

int ParseInfoCommandLine(int argc, char** argv, os::TactorCommandRecord* record) {
  Machine& machine = Current();
  auto& tactor = machine.tactor();
  ++tactor.parses;
  if (argc != 1 || argv == nullptr || argv[0] == nullptr || record == nullptr) return kRefused;
  auto* bytes = reinterpret_cast<std::uint8_t*>(record);
  if (std::any_of(bytes, bytes + kCommandRecordSize, [](std::uint8_t b) { return b != 0; })) {
    return kRefused;  // the caller must hand over a cleared record
  }
  const std::string command = argv[0];
  if (machine.keeps_records()) tactor.parsed_commands.push_back(command);
  const auto found = tactor.commands.find(command);
  if (found == tactor.commands.end()) return kRefused;
  if (found->second.parse_status != 0) return found->second.parse_status;
  if (command.size() >= kCommandRecordSize) return kRefused;
  std::memcpy(bytes, command.data(), command.size());
  return 0;
}

int ExecInfoCmd(os::TactorCommandRecord record, os::TactorResultList* results) {
  auto& tactor = Current().tactor();
  ++tactor.executions;
  if (results == nullptr) return kRefused;
  const auto* text = reinterpret_cast<const char*>(&record);
  const auto found = tactor.commands.find(std::string(text, strnlen(text, kCommandRecordSize)));
  if (found == tactor.commands.end()) return kRefused;
  const auto& entries = found->second.entries;
  std::uint8_t* array = nullptr;
  if (!entries.empty()) {
    array = new std::uint8_t[entries.size() * kEntrySize];
    ++tactor.live_results;
    for (std::size_t i = 0; i < entries.size(); ++i) FillEntry(array + i * kEntrySize, entries[i].status, entries[i].text);
  }
  SetList(results, array, found->second.reported_count.value_or(static_cast<std::int32_t>(entries.size())));
  return 0;
}

int ReleaseCommandLine(os::TactorCommandRecord* record, os::TactorResultList* results) {
  auto& tactor = Current().tactor();
  ++tactor.releases;
  if (record != nullptr) std::memset(record, 0, kCommandRecordSize);
  if (results != nullptr && EntriesOf(results) != nullptr) {
    delete[] EntriesOf(results);
    --tactor.live_results;
    SetList(results, nullptr, 0);
  }
  return 0;
}

int GetFeature(const char* name, os::TactorEntry** entry) {
  if (name == nullptr || entry == nullptr || *entry == nullptr) return kRefused;
  const auto& features = Current().tactor().features;
  const auto found = features.find(name);
  if (found == features.end()) return kRefused;
  FillEntry(reinterpret_cast<std::uint8_t*>(*entry), 0, found->second);
  return 0;
}

const Export kExports[] = {
    MakeExport("TactorPrepareTactorInfoHelp", &PrepareTactorInfoHelp),
    MakeExport("TactorParseInfoCommandLine", &ParseInfoCommandLine),
    MakeExport("TactorExecInfoCmd", &ExecInfoCmd),
    MakeExport("TactorReleaseCommandLine", &ReleaseCommandLine),
    MakeExport("TactorGetFeature", &GetFeature),
};

}  // namespace

bool TactorPresent(Machine& machine) { return machine.tactor().present; }

os::FarProc TactorLookup(Machine&, const char* proc_name) {
  return FindExport(kExports, proc_name);
}

}  // namespace sim
