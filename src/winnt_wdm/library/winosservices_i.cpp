// The library's layer over the operating system: spin locks, atomics, timer
// threads, threads, the performance counter, the administrator check, the
// system's identification, reboot and small utilities.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "os/files.h"  // CloseHandle
#include "os/process.h"
#include "os/security.h"
#include "os/system.h"
#include "os/threads.h"
#include "winnt_wdm/library/hwl_os.h"
#include "winnt_wdm/library/winosservices_i.h"

namespace {

constexpr HWL_DEBUG_MASK kOsLayer = 0x4000;
constexpr std::uint32_t kTimerSlots = 32;
constexpr os::DWORD kWindows95Family = 1;
constexpr os::DWORD kWindowsNt = 2;
constexpr os::WORD kIa32OnWin64 = 10;
constexpr os::DWORD kEnabledNotDenyOnly = os::SE_GROUP_ENABLED | os::SE_GROUP_USE_FOR_DENY_ONLY;

// One timer slot. The flags are atomics: the timer thread reads `running`
// while the caller clears it.
struct HwlTimer {
  std::atomic<std::uint8_t> used{0};
  std::atomic<std::uint8_t> running{0};
  os::Handle thread = nullptr;
  os::DWORD thread_id = 0;  // tells an unregistration from inside the callback
  HWL_TIMER_CALLBACK callback = nullptr;
  std::uint32_t period = 0;
  void* context = nullptr;
};

HwlTimer gTimers[kTimerSlots];

void ClearTimer(HwlTimer& timer) {
  timer.context = nullptr;
  timer.period = 0;
  timer.callback = nullptr;
  timer.thread = nullptr;
  timer.thread_id = 0;
  timer.running.store(0);
  timer.used.store(0);
}

os::DWORD HwlTimerThread(void* parameter) {
  HwlTimer& timer = *static_cast<HwlTimer*>(parameter);
  while (timer.running.load() == 1) {
    os::Sleep(timer.period);
    // Start-up clears the table even under a running timer.
    const HWL_TIMER_CALLBACK callback = timer.callback;
    if (callback != nullptr) callback(timer.context);
  }
  ClearTimer(timer);  // the used flag last: the slot is free once it is clear
  return 0;
}

bool IsWindows95Family() {
  os::OsVersionInfoA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return os::GetVersionExA(&version) != os::FALSE && version.dwPlatformId == kWindows95Family;
}

// The thread's token when it impersonates, else the process's.
bool OpenOwnToken(os::DWORD access, os::Handle* token) {
  if (os::OpenThreadToken(os::GetCurrentThread(), access, os::TRUE, token) != os::FALSE) return true;
  if (os::GetLastError() != os::ERROR_NO_TOKEN) return false;
  return os::OpenProcessToken(os::GetCurrentProcess(), access, token) != os::FALSE;
}

// Whether the token's groups hold the Administrators SID, enabled and not
// for deny only. The group record is read only within the bytes it has.
bool HasEnabledAdministrators(const std::uint8_t* groups, std::size_t size, const os::Sid* administrators) {
  constexpr std::size_t kTable = offsetof(os::TokenGroups, Groups);
  if (size < kTable) return false;
  os::DWORD count = 0;
  std::memcpy(&count, groups, sizeof(count));
  for (os::DWORD i = 0; i < count && kTable + (i + 1) * sizeof(os::SidAndAttributes) <= size; ++i) {
    os::SidAndAttributes group;
    std::memcpy(&group, groups + kTable + i * sizeof(os::SidAndAttributes), sizeof(group));
    if (os::EqualSid(group.sid, administrators) != os::FALSE &&
        (group.Attributes & kEnabledNotDenyOnly) == os::SE_GROUP_ENABLED) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- spin locks and atomics ------------------------------------------------------

void HwlInitializeSpinLock(HWL_SPIN_LOCK* lock) {
  if (lock == nullptr) return;
  lock->lock = 0;
  lock->initialised = 1;
  lock->held = 0;
}

void HwlAcquireSpinLock(HWL_SPIN_LOCK* lock) {
  if (lock == nullptr || lock->initialised != 1) return;
  while (os::InterlockedCompareExchange(&lock->lock, 1, 0) != 0) HwlDelayMicroseconds(1);
  lock->held = 1;
}

void HwlReleaseSpinLock(HWL_SPIN_LOCK* lock) {
  if (lock == nullptr || lock->initialised != 1 || lock->held != 1) return;
  lock->held = 0;
  // The section's writes stay before the store that frees the lock.
  std::atomic_thread_fence(std::memory_order_release);
  lock->lock = 0;
}

HWL_SPIN_LOCK* HwlDestroySpinLock(HWL_SPIN_LOCK* lock) {
  if (lock == nullptr || lock->initialised != 1) return lock;
  lock->lock = 0;
  lock->held = 0;
  lock->initialised = 0;
  return lock;
}

std::int32_t HwlAtomicIncrement(volatile std::int32_t* value) {
  return value == nullptr ? 0 : os::InterlockedIncrement(value);
}

std::int32_t HwlAtomicDecrement(volatile std::int32_t* value) {
  return value == nullptr ? 0 : os::InterlockedDecrement(value);
}

std::int32_t HwlAtomicCompareExchange(volatile std::int32_t* target, std::int32_t comparand, std::int32_t exchange) {
  return target == nullptr ? 0 : os::InterlockedCompareExchange(target, exchange, comparand);
}

// ---- timers and threads ---------------------------------------------------------

void HwlResetTimerTable() {
  for (HwlTimer& timer : gTimers) ClearTimer(timer);
}

HWL_STATUS HwlRegisterTimerCallback(HWL_TIMER_CALLBACK callback, const std::uint32_t* period, void* context,
                                    std::uint32_t* slot) {
  HWL_STATUS status = HwlStatus(kHwlTimerCallbackFailed);
  std::uint32_t index = 0;
  while (index < kTimerSlots && gTimers[index].used.load() != 0) ++index;
  if (index == kTimerSlots) return status;
  if (period == nullptr || slot == nullptr || callback == nullptr) return HWL_INVALID_PARAMETER;

  HwlTimer& timer = gTimers[index];
  timer.period = *period;
  timer.used.store(1);
  timer.callback = callback;
  timer.context = context;
  timer.running.store(1);
  timer.thread = os::CreateThread(nullptr, 0, HwlTimerThread, &timer, 0, &timer.thread_id);
  if (timer.thread == nullptr) {
    ClearTimer(timer);  // no thread will free the slot: free it here
  } else {
    *slot = index;
    status = HWL_SUCCESS;
  }
  HwlDebugPrint(kOsLayer, "Callback registration return code: %x\n", status);
  return status;
}

HWL_STATUS HwlUnregisterTimerCallback(std::uint32_t slot) {
  if (slot >= kTimerSlots) return HWL_INVALID_PARAMETER;
  HwlTimer& timer = gTimers[slot];
  // A slot whose thread is already told to stop is no longer registered.
  if (timer.used.load() != 1 || timer.running.load() != 1) return HWL_INVALID_PARAMETER;
  const os::Handle thread = timer.thread;
  const bool from_callback = os::GetCurrentThreadId() == timer.thread_id;
  timer.running.store(0);
  // The caller may free the context once this returns, so the thread must
  // have ended: no bound, since a callback still running would use it. From
  // inside the callback the thread ends when the callback returns.
  if (!from_callback) os::WaitForSingleObject(thread, os::INFINITE);
  os::CloseHandle(thread);
  return HWL_SUCCESS;
}

HWL_STATUS HwlCreateThread(HWL_THREAD_START start, void* parameter, HWL_THREAD* thread) {
  if (start == nullptr || thread == nullptr) return HWL_INVALID_PARAMETER;
  os::DWORD id = 0;
  thread->handle = os::CreateThread(nullptr, 0, start, parameter, 0, &id);
  thread->id = id;
  return HWL_SUCCESS;
}

HWL_STATUS HwlTerminateThread(HWL_THREAD* thread) {
  const HWL_STATUS unavailable = HwlStatus(kHwlResourceIsUnavailable);
  if (thread == nullptr || thread->handle == nullptr) return unavailable;
  return os::TerminateThread(thread->handle, 0) != os::FALSE ? HWL_SUCCESS : unavailable;
}

bool HwlIsThreadRunning(HWL_THREAD* thread) {
  if (thread == nullptr || thread->handle == nullptr) return false;
  os::DWORD code = 0;
  return os::GetExitCodeThread(thread->handle, &code) != os::FALSE && code == os::STILL_ACTIVE;
}

// ---- time --------------------------------------------------------------------

namespace {

// Computed once per process.
std::uint64_t gTicksPerMillisecond = 0;  // 0 is asked again
bool gDelayCalibrated = false;
std::uint64_t gDelayTicks = 0;

}  // namespace

void HwlForgetTickValues() {
  gTicksPerMillisecond = 0;
  gDelayCalibrated = false;
  gDelayTicks = 0;
}

std::uint64_t HwlReadPerformanceCounter() {
  os::LONGLONG count = 0;
  if (os::QueryPerformanceCounter(&count) == os::FALSE) return 0;
  return static_cast<std::uint64_t>(count);
}

std::uint64_t HwlGetTicksPerMillisecond() {
  if (gTicksPerMillisecond == 0) {
    os::LONGLONG frequency = 0;
    if (os::QueryPerformanceFrequency(&frequency) != os::FALSE && frequency > 0) {
      gTicksPerMillisecond = static_cast<std::uint64_t>(frequency) / 1000;
    }
  }
  return gTicksPerMillisecond;
}

std::uint64_t HwlCalibrateDelayTicks() {
  if (gDelayCalibrated) return gDelayTicks;
  constexpr int kSamples = 30;
  constexpr int kDiscarded = 10;
  std::uint64_t sum = 0;
  for (int i = 0; i < kSamples; ++i) {
    const std::uint64_t before = HwlReadPerformanceCounter();
    HwlDelayMicroseconds(50);
    const std::uint64_t after = HwlReadPerformanceCounter();
    if (i >= kDiscarded) sum += after - before;
  }
  gDelayTicks = sum / (kSamples - kDiscarded);
  gDelayCalibrated = true;
  return gDelayTicks;
}

// ---- the system ------------------------------------------------------------------

HWL_STATUS HwlCheckAdministrator() {
  HWL_STATUS status = HwlStatus(kHwlAccessDenied);
  if (IsWindows95Family()) return HWL_SUCCESS;
  os::Handle token = nullptr;
  if (!OpenOwnToken(os::TOKEN_QUERY, &token)) return status;

  os::DWORD size = 0;
  os::GetTokenInformation(token, os::TokenGroupsClass, nullptr, 0, &size);
  auto* groups = size != 0 ? static_cast<std::uint8_t*>(HwlAllocateMemory(size, __FILE__, __LINE__)) : nullptr;
  os::Sid* administrators = nullptr;
  if (groups != nullptr &&
      os::GetTokenInformation(token, os::TokenGroupsClass, groups, size, &size) != os::FALSE &&
      os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, os::SECURITY_BUILTIN_DOMAIN_RID,
                                   os::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators) != os::FALSE &&
      HasEnabledAdministrators(groups, size, administrators)) {
    status = HWL_SUCCESS;
  }
  os::CloseHandle(token);
  if (administrators != nullptr) os::FreeSid(administrators);
  if (groups != nullptr) HwlFreeMemory(groups, __FILE__, __LINE__);
  return status;
}

bool OsVersionInfo(std::uint32_t* os_type) {
  os::OsVersionInfoA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (os::GetVersionExA(&version) == os::FALSE) {
    HwlDebugPrint(kOsLayer, "Cannot get OS Version. Error code: %d\n", os::GetLastError());
    return false;
  }
  HwlDebugPrint(kOsLayer, "OsVersionInfo: %d, Minor: %d, Platform %d, WIN32_NT: %d\n", version.dwMajorVersion,
                version.dwMinorVersion, version.dwPlatformId, kWindowsNt);
  os::SystemInfo system{};
  os::GetNativeSystemInfo(&system);

  std::uint32_t type = 0;
  bool supported = false;
  const os::DWORD major = version.dwMajorVersion;
  if (version.dwPlatformId == kWindows95Family) {
    type = 6;
  } else if (version.dwPlatformId == kWindowsNt && ((major == 5 && version.dwMinorVersion >= 1) || major >= 6)) {
    const os::WORD architecture = system.wProcessorArchitecture;
    if (architecture == os::PROCESSOR_ARCHITECTURE_IA64) {
      type = 11;
      HwlDebugPrint(kOsLayer, "64 bit Windows Detected\n");
    } else if (architecture == os::PROCESSOR_ARCHITECTURE_AMD64 || architecture == kIa32OnWin64) {
      type = 12;
      HwlDebugPrint(kOsLayer, "x86-64 processor on 64-bit Windows Detected\n");
    } else {
      type = 10;
      supported = true;
      HwlDebugPrint(kOsLayer, "32 bit Windows Detected\n");
    }
  } else if (version.dwPlatformId == kWindowsNt) {
    // NT 5.0, and NT below 4, count as Windows 2000; NT 4 is refused.
    type = major == 4 ? 8 : 9;
    supported = major != 4;
  }
  if (os_type != nullptr) *os_type = type;
  return supported;
}

void HwlEnableShutdownPrivilege() {
  if (IsWindows95Family()) return;
  os::Handle token = nullptr;
  if (!OpenOwnToken(os::TOKEN_ADJUST_PRIVILEGES | os::TOKEN_QUERY, &token)) return;
  os::TokenPrivileges privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = os::SE_PRIVILEGE_ENABLED;
  if (os::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].luid) != os::FALSE) {
    os::AdjustTokenPrivileges(token, os::FALSE, &privileges, 0, nullptr, nullptr);
  }
  os::CloseHandle(token);
}

bool HwlRebootSystem() {
  HwlEnableShutdownPrivilege();
  return os::ExitWindowsEx(os::EWX_REBOOT, 0) != os::FALSE;
}

std::uint32_t HwlGetProcessorCount() {
  os::DWORD_PTR process_mask = 0;
  os::DWORD_PTR system_mask = 0;
  if (os::GetProcessAffinityMask(os::GetCurrentProcess(), &process_mask, &system_mask) == os::FALSE) return 1;
  std::uint32_t count = 0;
  while (count < sizeof(system_mask) * 8 && ((system_mask >> count) & 1) != 0) ++count;
  return count;
}

std::uint32_t HwlPrintToDebugger(const char* text) {
  if (text != nullptr) os::OutputDebugStringA(text);
  return 0;
}

std::uint32_t HwlGetOsIdentifier(std::uint32_t* identifier) {
  if (identifier == nullptr) return HWL_INVALID_PARAMETER;
  *identifier = 11;
  return 0;
}

int HwlClearScreen() { return os::system("cls"); }

std::uint32_t HwlReverseBits(std::uint32_t value, std::uint32_t bits) {
  std::uint32_t reversed = 0;
  for (std::uint32_t i = 0; i < bits && i < 32; ++i) {
    const std::uint32_t to = bits - 1 - i;
    if (to < 32 && ((value >> i) & 1) != 0) reversed |= std::uint32_t{1} << to;
  }
  return reversed;
}

const char* HwlGetLibraryYear() {
  static constexpr char kDateKeyword[] = "$Date: 2013/03/13 13:47:09 $";
  static const struct Year {
    char text[5];
    Year() : text{kDateKeyword[7], kDateKeyword[8], kDateKeyword[9], kDateKeyword[10], '\0'} {}
  } year;
  return year.text;
}
