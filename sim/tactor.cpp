// The sensor-hub library stand-in. It answers from the machine description
// and checks what its caller passes the way the real library relies on it.
#include <algorithm>
#include <cstring>

#include "os/tactor.h"
#include "sim/stand_ins.h"

namespace sim {
namespace {

constexpr int kRefused = -1;

// The parsed record keeps the command text at its start.
std::string CommandOf(const os::TactorCommandRecord& record) {
  const auto* text = reinterpret_cast<const char*>(record.bytes);
  return std::string(text, strnlen(text, sizeof(record.bytes)));
}

void CopyText(char* destination, std::size_t size, const std::string& text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

int PrepareTactorInfoHelp(char* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return kRefused;
  CopyText(buffer, size, Current().tactor().help);
  return 0;
}

int ParseInfoCommandLine(int argc, char** argv, os::TactorCommandRecord* record) {
  auto& tactor = Current().tactor();
  ++tactor.parses;
  if (argc != 1 || argv == nullptr || argv[0] == nullptr || record == nullptr) return kRefused;
  if (std::any_of(std::begin(record->bytes), std::end(record->bytes), [](std::uint8_t b) { return b != 0; })) {
    return kRefused;  // the caller must hand over a cleared record
  }
  const std::string command = argv[0];
  tactor.parsed_commands.push_back(command);
  const auto found = tactor.commands.find(command);
  if (found == tactor.commands.end()) return kRefused;
  if (found->second.parse_status != 0) return found->second.parse_status;
  if (command.size() >= sizeof(record->bytes)) return kRefused;
  std::memcpy(record->bytes, command.data(), command.size());
  return 0;
}

int ExecInfoCmd(os::TactorCommandRecord record, os::TactorResultList* results) {
  auto& tactor = Current().tactor();
  ++tactor.executions;
  if (results == nullptr) return kRefused;
  const auto found = tactor.commands.find(CommandOf(record));
  if (found == tactor.commands.end()) return kRefused;
  const auto& entries = found->second.entries;
  results->entries = nullptr;
  results->count = found->second.reported_count.value_or(static_cast<std::int32_t>(entries.size()));
  if (!entries.empty()) {
    results->entries = new os::TactorEntry[entries.size()];
    ++tactor.live_results;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      results->entries[i].status = entries[i].status;
      CopyText(results->entries[i].text, sizeof(results->entries[i].text), entries[i].text);
    }
  }
  return 0;
}

int ReleaseCommandLine(os::TactorCommandRecord* record, os::TactorResultList* results) {
  auto& tactor = Current().tactor();
  ++tactor.releases;
  if (record != nullptr) std::memset(record->bytes, 0, sizeof(record->bytes));
  if (results != nullptr && results->entries != nullptr) {
    delete[] results->entries;
    --tactor.live_results;
    results->entries = nullptr;
    results->count = 0;
  }
  return 0;
}

int GetFeature(const char* name, os::TactorEntry** entry) {
  if (name == nullptr || entry == nullptr || *entry == nullptr) return kRefused;
  const auto& features = Current().tactor().features;
  const auto found = features.find(name);
  if (found == features.end()) return kRefused;
  (*entry)->status = 0;
  CopyText((*entry)->text, sizeof((*entry)->text), found->second);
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
