// The sensor-hub library bridge.
#include "report/tactor_bridge.h"


#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "report/tactor_library.h"

namespace {

constexpr int kErrFeatureNotFound = 89;
constexpr int kErrFeatureNotAvailable = 90;
constexpr int kErrValueDiffers = 91;

// The library's texts are bounded by their field, terminated or not.
std::string_view EntryText(const os::TactorEntry& entry) {
  return std::string_view(entry.text, strnlen(entry.text, sizeof(entry.text)));
}

// Each line on its own; the sensor blocks stand apart.
void PrintEntryLines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t cut = text.find('\n');
    const std::string_view line = text.substr(0, cut);
    if (line.starts_with("Sensor LUID")) PrintMessage(kLevelNormal, "\n\n");
    PrintMessage(kLevelNormal, "%.*s\n", static_cast<int>(line.size()), line.data());
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
}

[[nodiscard]] int RunLibraryCommand(const char* command_text) {
  static os::TactorCommandRecord record;
  std::memset(&record, 0, sizeof(record));
  os::TactorResultList results{nullptr, 0};
  const TactorApi* api = GetTactorApi();
  int status = kErrTactorCommand;
  if (api != nullptr) {
    char command[16];
    (void)CopyString(command, sizeof(command), command_text);  // "-PAGE", "-FWSTAT" or "-SensorInfo"
    char* argv[] = {command, nullptr};
    status = api->ParseInfoCommandLine(1, argv, &record);
  }
  RunTactorCommand(&record, &status, &results);
  if (api != nullptr) api->ReleaseCommandLine(&record, &results);
  return status;
}

// The feature text of the library, in an entry the tool allocated; null
// with the code when there is none.
std::unique_ptr<os::TactorEntry> AskFeature(int* code) {
  std::unique_ptr<os::TactorEntry> entry(new (std::nothrow) os::TactorEntry);
  if (entry == nullptr) {
    *code = kErrMemory;
    return nullptr;
  }
  std::memset(entry.get(), 0, sizeof(*entry));
  const TactorApi* api = GetTactorApi();
  os::TactorEntry* raw = entry.get();
  if (api == nullptr || api->GetFeature(gSettings.FeatureName, &raw) != 0) {
    *code = kErrFeatureNotFound;
    return nullptr;
  }
  entry->text[sizeof(entry->text) - 1] = '\0';
  *code = 0;
  return entry;
}

bool IsMultiLine(const os::TactorEntry& entry) {
  const std::string_view text = EntryText(entry);
  int feeds = 0;
  for (char c : text) feeds += c == '\n' ? 1 : 0;
  return feeds >= 3;
}

// "Name: value": the value after the first colon, without blanks around it.
// A text without a colon is the value as a whole.
char* FeatureValue(os::TactorEntry& entry) {
  char* colon = std::strchr(entry.text, ':');
  return TrimSpaces(colon != nullptr ? colon + 1 : entry.text);
}

}  // namespace

void RunTactorCommand(os::TactorCommandRecord* record, int* status, os::TactorResultList* results) {
  if (*status != 0) {
    // The library refused the command line (or is not there): nothing runs.
    *status = kErrTactorCommand;
    ReportError(kErrTactorCommand, "");
    return;
  }
  const TactorApi* api = GetTactorApi();
  api->ExecInfoCmd(*record, results);
  if (results->entries == nullptr || results->count <= 0) return;
  for (std::int32_t i = 0; i < results->count; ++i) {
    const os::TactorEntry& entry = results->entries[i];
    PrintEntryLines(EntryText(entry));
    if (entry.status != 0) {
      PrintMessage(kLevelError, "\nError %d: ", kErrTactorStatus);
      PrintMessage(kLevelError, "Tactor error. Library status: 0x%08X\n", entry.status);
      *status = kErrTactorStatus;
    }
  }
}

int ShowTactorInfo() { return RunLibraryCommand("-PAGE"); }
int ShowTactorFwStatus() { return RunLibraryCommand("-FWSTAT"); }
int ShowTactorSensorInfo() { return RunLibraryCommand("-SensorInfo"); }

int ShowTactorFeature() {
  int code = 0;
  std::unique_ptr<os::TactorEntry> entry = AskFeature(&code);
  if (entry == nullptr) return code;
  if (IsMultiLine(*entry)) {
    PrintMessage(kLevelNormal, "%s:\n", gSettings.FeatureName);
    std::string_view text = EntryText(*entry);
    while (!text.empty()) {
      const std::size_t cut = text.find('\n');
      const std::string_view line = text.substr(0, cut);
      PrintMessage(kLevelNormal, "%s%.*s\n", " ", static_cast<int>(line.size()), line.data());
      if (cut == std::string_view::npos) break;
      text.remove_prefix(cut + 1);
    }
    PrintMessage(kLevelNormal, "\n");
  } else {
    PrintMessage(kLevelNormal, "%s: %s\n", gSettings.FeatureName, FeatureValue(*entry));
  }
  return 0;
}

int CompareTactorFeature() {
  int code = 0;
  std::unique_ptr<os::TactorEntry> entry = AskFeature(&code);
  if (entry == nullptr) return code;
  if (IsMultiLine(*entry)) return kErrFeatureNotAvailable;
  const char* value = FeatureValue(*entry);
  if (EqualsIgnoringCase(value, gSettings.ExpectedValue)) {
    PrintMessage(kLevelSuccess, "%s: Success - Value matches FW value.\n", gSettings.FeatureName);
    return 0;
  }
  PrintMessage(kLevelError, "\nError %d: ", kErrValueDiffers);
  PrintMessage(kLevelError, "%s actual value is - %s.\n", gSettings.FeatureName, value);
  return kErrValueDiffers;
}
