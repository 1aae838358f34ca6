// The verbose log and "error.log".
#include <cstring>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/output_state.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"

namespace {

void RegisterClose() {
  if (gOutput.close_registered) return;
  gOutput.close_registered = true;
  os::atexit(&CloseLogFiles);
}

}  // namespace

int OpenVerboseLog() {
  if (gSettings.VerboseLogName[0] == '\0') return 0;
  gOutput.verbose_log = os::fopen(gSettings.VerboseLogName, "w");
  if (gOutput.verbose_log == nullptr) return kErrOpenFile;
  RegisterClose();
  return 0;
}

int OpenErrorLog() {
  gOutput.error_log = os::fopen("error.log", "w");
  if (gOutput.error_log == nullptr) return kErrOpenFile;
  RegisterClose();
  return 0;
}

void CloseLogFiles() {
  if (gOutput.verbose_log != nullptr) {
    os::fclose(gOutput.verbose_log);
    gOutput.verbose_log = nullptr;
  }
  if (gOutput.error_log != nullptr) {
    os::fclose(gOutput.error_log);
    gOutput.error_log = nullptr;
  }
}

int AppendToLogFile(const char* text, os::File* stream) {
  if (stream == nullptr) return 0;
  if (text == nullptr) return kErrMissingArgument;
  if (os::fseek(stream, 0, os::SEEK_END_) != 0) return kErrFileSeek;
  const std::size_t length = std::strlen(text);
  if (os::fwrite(text, 1, length, stream) < length) return kErrFileWrite;
  return 0;
}

int WriteVerboseLog(const char* text) { return AppendToLogFile(text, gOutput.verbose_log); }

int WriteErrorLog() {
  if (IsReadOnlyMedium() != 0) return 0;
  os::SetErrorMode(os::SEM_FAILCRITICALERRORS);
  const int result = AppendToLogFile(gOutput.text, gOutput.error_log);
  os::SetErrorMode(0);
  return result;
}

int IsReadOnlyMedium() {
  os::ULargeInteger free_to_caller{};
  os::ULargeInteger total{};
  os::ULargeInteger total_free{1};
  // A disk that cannot be asked counts as having room.
  if (os::GetDiskFreeSpaceExA(nullptr, &free_to_caller, &total, &total_free) == os::FALSE) total_free.QuadPart = 1;

  os::DWORD write_protect = 0;
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\StorageDevicePolicies", 0,
                        os::KEY_QUERY_VALUE, &key) == os::ERROR_SUCCESS) {
    os::DWORD size = sizeof(write_protect);
    if (os::RegQueryValueExA(key, "WriteProtect", nullptr, nullptr, reinterpret_cast<os::BYTE*>(&write_protect),
                             &size) != os::ERROR_SUCCESS) {
      write_protect = 0;
    }
    os::RegCloseKey(key);
  }
  return total_free.QuadPart == 0 || write_protect != 0 ? -1 : 0;
}
