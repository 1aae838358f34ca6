// The verbose log and "error.log".
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/output_state.h"
#include "os/console.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"

namespace {

void RegisterClose() {
  if (gOutput.close_registered) return;
  gOutput.close_registered = true;
  os::atexit(&CloseLogFiles);
}

// A log that cannot be created or written loses what the user relies on: say
// so once per log, on standard error (the report must not go into the log
// that failed), and let the exit code show it.
void ReportLogFailure(int code, const char* name, bool& reported) {
  gOutput.log_failed = true;
  if (reported) return;
  reported = true;
  ReportOnStderr(code, name);
}

}  // namespace

void ReportOnStderr(int code, const char* name) {
  static char report[512];
  const char* text = GetMessageText(code);
  int length = std::snprintf(report, sizeof(report), "\nError %d: ", code);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (std::strstr(text, "%s") != nullptr) {
    length += std::snprintf(report + length, sizeof(report) - static_cast<std::size_t>(length), text, name);
  } else {
    length += std::snprintf(report + length, sizeof(report) - static_cast<std::size_t>(length), "%s %s", text, name);
  }
#pragma GCC diagnostic pop
  length = std::min<int>(length, static_cast<int>(sizeof(report)) - 2);
  if (report[length - 1] != '\n') report[length++] = '\n';
  os::WriteStderr(report, static_cast<std::size_t>(length));
}

int OpenVerboseLog() {
  if (gSettings.VerboseLogName[0] == '\0') return 0;
  gOutput.verbose_log = os::fopen(gSettings.VerboseLogName, "w");
  if (gOutput.verbose_log == nullptr) return kErrOpenFile;
  RegisterClose();
  return 0;
}

int OpenErrorLog() {
  gOutput.error_log = os::fopen("error.log", "w");
  if (gOutput.error_log == nullptr) {
    // The verbose log is this very file: it already receives every message,
    // so the two share its one stream (two streams would overwrite each other).
    if (os::GetLastError() == os::ERROR_SHARING_VIOLATION && gOutput.verbose_log != nullptr) {
      gOutput.error_log = gOutput.verbose_log;
      return 0;
    }
    ReportLogFailure(kErrOpenFile, "\"error.log\"", gOutput.error_log_reported);
    return kErrOpenFile;
  }
  RegisterClose();
  return 0;
}

void CloseLogFiles() {
  if (gOutput.error_log == gOutput.verbose_log) gOutput.error_log = nullptr;
  if (gOutput.verbose_log != nullptr) {
    if (os::fclose(gOutput.verbose_log) != 0) {
      ReportLogFailure(kErrFileWrite, gSettings.VerboseLogName, gOutput.verbose_log_reported);
    }
    gOutput.verbose_log = nullptr;
  }
  if (gOutput.error_log != nullptr) {
    if (os::fclose(gOutput.error_log) != 0) ReportLogFailure(kErrFileWrite, "error.log", gOutput.error_log_reported);
    gOutput.error_log = nullptr;
  }
}

bool LogFailed() { return gOutput.log_failed; }
bool StdoutFailed() { return gOutput.stdout_failed; }

int AppendToLogFile(const char* text, os::File* stream) {
  if (stream == nullptr) return 0;
  if (text == nullptr) return kErrMissingArgument;
  if (os::fseek(stream, 0, os::SEEK_END_) != 0) return kErrFileSeek;
  const std::size_t length = std::strlen(text);
  if (os::fwrite(text, 1, length, stream) < length) return kErrFileWrite;
  return 0;
}

int WriteVerboseLog(const char* text) {
  const int result = AppendToLogFile(text, gOutput.verbose_log);
  if (result != 0) ReportLogFailure(result, gSettings.VerboseLogName, gOutput.verbose_log_reported);
  return result;
}

int WriteErrorLog() {
  // Sharing the verbose log's stream, the message is already in the file.
  if (gOutput.error_log == gOutput.verbose_log) return 0;
  if (IsReadOnlyMedium() != 0) return 0;
  os::SetErrorMode(os::SEM_FAILCRITICALERRORS);
  const int result = AppendToLogFile(gOutput.text, gOutput.error_log);
  os::SetErrorMode(0);
  if (result != 0) ReportLogFailure(result, "error.log", gOutput.error_log_reported);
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
