// The trace log: debug masks, the mask stack, trace lines to the debugger or
// a named file, and the copy in "JXSDK.LOG".
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "os/files.h"
#include "os/process.h"
#include "os/types.h"
#include "winnt_wdm/library/hwl_os.h"

// Read by every trace call, on any thread, without a lock: relaxed atomics
// are plain loads, so a disabled line is one load and an AND.
std::atomic<HWL_DEBUG_MASK> gHwlTraceMask{0};

namespace {

std::atomic<HWL_DEBUG_MASK> gDebuggerMask{0};
std::atomic<HWL_DEBUG_MASK> gFileMask{0};

// Writes the union again until it matches both masks as they stand after
// the store: a writer that raced with another's change of the other mask
// ends with the union of both.
void PublishTraceMask() {
  HWL_DEBUG_MASK both = 0;
  do {
    both = gDebuggerMask.load() | gFileMask.load();
    gHwlTraceMask.store(both);
  } while (both != (gDebuggerMask.load() | gFileMask.load()));
}

void SetDebuggerMask(HWL_DEBUG_MASK mask) {
  gDebuggerMask.store(mask);
  PublishTraceMask();
}

void SetFileMask(HWL_DEBUG_MASK mask) {
  gFileMask.store(mask);
  PublishTraceMask();
}

constexpr std::uint32_t kStackEntries = 256;
constexpr std::uint32_t kTopLevel = kStackEntries - 1;
constexpr std::size_t kLineSize = 576;
constexpr std::size_t kRawLineSize = 512;
constexpr HWL_DEBUG_MASK kRawLines = 0x1;
constexpr HWL_DEBUG_MASK kDriverDebugOutput = 0x20000;

constexpr char kDefaultLogName[] = "JXSDK.LOG";
constexpr char kEnvironmentName[] = "JX_DEBUG_LOG";
constexpr char kOpeningLine[] = "-------------Opening debuglog file-------------\n";
constexpr char kClosingLine[] = "-------------Closing debuglog file-------------\n";

HWL_DEBUG_MASK gStack[kStackEntries];
std::uint32_t gLevel = 0;

os::File* gNamedFile = nullptr;
bool gNamedFileFlag = false;
os::File* gDefaultLog = nullptr;
bool gCopyFlag = false;

std::uint64_t gStartOfTime = 0;
HWL_SPIN_LOCK gTraceLock{};

// Once only: initialising it again could free a lock another thread holds.
void InitialiseTraceLock() {
  if (gTraceLock.initialised == 0) HwlInitializeSpinLock(&gTraceLock);
}

// Holds the trace lock for a scope (a no-op until the lock is initialised).
class TraceLockHold {
 public:
  TraceLockHold() { HwlAcquireSpinLock(&gTraceLock); }
  ~TraceLockHold() { HwlReleaseSpinLock(&gTraceLock); }
  TraceLockHold(const TraceLockHold&) = delete;
  TraceLockHold& operator=(const TraceLockHold&) = delete;
};

void Append(os::File* file, const char* text) { os::fwrite(text, 1, std::strlen(text), file); }

void CloseLog(os::File*& file) {
  if (file == nullptr) return;
  Append(file, kClosingLine);
  os::fclose(file);
  file = nullptr;
}

// The named file in place of the debugger; the default log as a copy.
void Output(const char* line, bool copy) {
  if (gNamedFileFlag && gNamedFile != nullptr) {
    Append(gNamedFile, line);
  } else {
    HwlPrintToDebugger(line);
  }
  if (copy && gCopyFlag && gDefaultLog != nullptr) Append(gDefaultLog, line);
}

// Kept out of HwlDebugPrint so that a disabled line pays for none of it.
[[gnu::noinline]] void WriteLine(HWL_DEBUG_MASK mask, const char* format, std::va_list arguments) {
  const std::uint64_t ticks_per_ms = HwlGetTicksPerMillisecond();
  const TraceLockHold hold;
  char line[kLineSize];
  int prefix = 0;
  if (ticks_per_ms != 0) {
    const std::uint64_t now = HwlReadPerformanceCounter();
    if (gStartOfTime == 0) gStartOfTime = now;
    const std::uint64_t elapsed_ms = (now - gStartOfTime) / ticks_per_ms;
    prefix = std::snprintf(line, sizeof(line), "%08x:%05d: ", mask, static_cast<int>(elapsed_ms & 0xFFFF));
  } else {
    prefix = std::snprintf(line, sizeof(line), "%08x: ", mask);
  }
  if (format != nullptr) std::vsnprintf(line + prefix, sizeof(line) - static_cast<std::size_t>(prefix), format, arguments);
  Output(line, true);
}

}  // namespace

std::uint32_t HwlDebugPrint(HWL_DEBUG_MASK mask, const char* format, ...) {
  if (!HwlIsTraced(mask)) return 0;
  std::va_list arguments;
  va_start(arguments, format);
  WriteLine(mask, format, arguments);
  va_end(arguments);
  return 0;
}

std::uint32_t HwlDebugPrintRaw(const char* format, ...) {
  if ((gDebuggerMask.load(std::memory_order_relaxed) & kRawLines) == 0) return 0;
  const TraceLockHold hold;
  char line[kRawLineSize] = {};
  if (format != nullptr) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
  }
  Output(line, false);
  return 0;
}

HWL_STATUS HwlPushDebugMask(HWL_DEBUG_MASK mask) {
  const HWL_STATUS full = HwlStatus(kHwlDebugStackSpaceIsFull);
  if (gLevel >= kTopLevel) return full;
  ++gLevel;
  gStack[gLevel] = mask;
  SetDebuggerMask(mask);
  return HWL_SUCCESS;
}

HWL_STATUS HwlPushDebugMaskIf(HWL_DEBUG_MASK trigger, HWL_DEBUG_MASK extra, std::uint32_t* level,
                              std::uint8_t merge) {
  if (level == nullptr) return HWL_INVALID_PARAMETER;
  if ((gStack[gLevel] & trigger) != trigger) return HWL_SUCCESS;
  const HWL_DEBUG_MASK mask = merge == 1 ? extra | gDebuggerMask.load(std::memory_order_relaxed) : extra;
  const HWL_STATUS status = HwlPushDebugMask(mask);
  *level = gLevel;
  return status;
}

HWL_DEBUG_MASK HwlPopDebugMask() {
  const HWL_DEBUG_MASK current = gDebuggerMask.load(std::memory_order_relaxed);
  if (gLevel > 0) {
    --gLevel;
    SetDebuggerMask(gStack[gLevel]);
  }
  return current;
}

HWL_DEBUG_MASK HwlPopDebugMaskIf(HWL_DEBUG_MASK trigger, std::uint32_t level) {
  if (level > gLevel || (gStack[level] & trigger) != trigger) return 0;
  return HwlPopDebugMask();
}

HWL_DEBUG_MASK HwlGetDebugMask() { return gDebuggerMask.load(std::memory_order_relaxed); }

void HwlSetDebugMask(HWL_DEBUG_MASK mask) {
  gLevel = 0;
  gStack[0] = mask;
  SetDebuggerMask(mask);
  if ((mask & kDriverDebugOutput) != 0) HwlEnableDriverDebugPrint(1);
  InitialiseTraceLock();
}

void HwlSetDebugFileMask(HWL_DEBUG_MASK mask) {
  SetFileMask(mask);
  if ((mask & kDriverDebugOutput) != 0) HwlEnableDriverDebugPrint(1);
  gCopyFlag = true;
  InitialiseTraceLock();
}

bool HwlGetDebugMaskFromEnvironment(HWL_DEBUG_MASK* mask) {
  char text[16] = {};
  os::SetLastError(os::ERROR_SUCCESS);
  const os::DWORD length = os::GetEnvironmentVariableA(kEnvironmentName, text, sizeof(text));
  if (length == 0 && os::GetLastError() == os::ERROR_ENVVAR_NOT_FOUND) return false;
  // Exactly "0x" and eight digits; a character that is no digit counts 0.
  HWL_DEBUG_MASK value = 0;
  if (length == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (int i = 2; i < 10; ++i) {
      const char c = text[i];
      HWL_DEBUG_MASK digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<HWL_DEBUG_MASK>(c - '0');
      if (c >= 'a' && c <= 'f') digit = static_cast<HWL_DEBUG_MASK>(c - 'a' + 10);
      if (c >= 'A' && c <= 'F') digit = static_cast<HWL_DEBUG_MASK>(c - 'A' + 10);
      value = (value << 4) | digit;
    }
  }
  if (value == 0) {
    HwlPrintToDebugger("Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n");
    return false;
  }
  if (mask != nullptr) *mask = value;
  return true;
}

HWL_STATUS HwlOpenDebugLogFile(const char* name) {
  const HWL_STATUS unavailable = HwlStatus(kHwlResourceIsUnavailable);
  if (name == nullptr || gNamedFile != nullptr) return unavailable;
  // Files change under the trace lock, so no line is written to a closed file.
  const TraceLockHold hold;
  if (gCopyFlag) {
    CloseLog(gDefaultLog);
    SetFileMask(0);
    gCopyFlag = false;
  }
  gNamedFile = os::fopen(name, "a");
  if (gNamedFile == nullptr) return unavailable;
  gNamedFileFlag = true;
  Append(gNamedFile, kOpeningLine);
  return HWL_SUCCESS;
}

HWL_STATUS HwlOpenDefaultDebugLogFile() {
  const HWL_STATUS unavailable = HwlStatus(kHwlResourceIsUnavailable);
  if (gDefaultLog != nullptr) return unavailable;
  const TraceLockHold hold;
  gDefaultLog = os::fopen(kDefaultLogName, "a");
  if (gDefaultLog == nullptr) return unavailable;
  Append(gDefaultLog, kOpeningLine);
  return HWL_SUCCESS;
}

HWL_STATUS HwlCloseDefaultDebugLogFile() {
  const TraceLockHold hold;
  CloseLog(gDefaultLog);
  return HWL_SUCCESS;
}

HWL_STATUS HwlCloseDebugLogFile() {
  const TraceLockHold hold;
  CloseLog(gNamedFile);
  gNamedFileFlag = false;
  return HWL_SUCCESS;
}

bool HwlIsDebugLogFileOpen() { return gNamedFile != nullptr; }

void HwlResetTraceState() {
  if (gNamedFile != nullptr) os::fclose(gNamedFile);
  if (gDefaultLog != nullptr) os::fclose(gDefaultLog);
  gNamedFile = nullptr;
  gDefaultLog = nullptr;
  gNamedFileFlag = false;
  gCopyFlag = false;
  SetDebuggerMask(0);
  SetFileMask(0);
  std::memset(gStack, 0, sizeof(gStack));
  gLevel = 0;
  gStartOfTime = 0;
  gTraceLock.lock = 0;
  gTraceLock.held = 0;
  gTraceLock.initialised = 0;
}
