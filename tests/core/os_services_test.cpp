// The library's operating-system services: spin locks and atomics, the 32
// timer slots on virtual-time threads, threads, the counter, the
// administrator check, the system's identification, reboot and utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "os/files.h"
#include "os/security.h"
#include "os/system.h"
#include "os/threads.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"
#include "winnt_wdm/library/winosservices_i.h"

namespace {

using Lines = std::vector<std::string>;

class OsServices : public ::testing::Test {
 protected:
  OsServices() {
    HwlResetTimerTable();
    HwlResetTraceState();
    HwlForgetTickValues();
  }
  ~OsServices() override {
    HwlResetTraceState();
    HwlForgetTickValues();
    ExpectNothingLeft("at the end");
  }
  void ExpectNothingLeft(const std::string& where) {
    EXPECT_EQ(machine_.threads.live(), 1) << where;
    EXPECT_TRUE(machine_.handles.open.empty()) << where;
    EXPECT_TRUE(machine_.allocations.live.empty()) << where;
    EXPECT_TRUE(machine_.security.live_sids.empty()) << where;
  }
  std::uint64_t NowMs() const { return machine_.clock.Now() / 1'000'000; }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

// ---- spin locks and atomics -------------------------------------------------------

TEST_F(OsServices, SpinLockStatesAndTheUninitialisedLock) {
  HWL_SPIN_LOCK lock{1, 0, 0};
  HwlAcquireSpinLock(&lock);  // not initialised: neither taken nor released
  EXPECT_EQ(lock.lock, 1);
  EXPECT_EQ(lock.held, 0);
  HwlInitializeSpinLock(&lock);
  EXPECT_EQ(lock.lock, 0);
  EXPECT_EQ(lock.initialised, 1);
  HwlReleaseSpinLock(&lock);  // not held: nothing
  HwlAcquireSpinLock(&lock);
  EXPECT_EQ(lock.lock, 1);
  EXPECT_EQ(lock.held, 1);
  HwlReleaseSpinLock(&lock);
  EXPECT_EQ(lock.lock, 0);
  EXPECT_EQ(lock.held, 0);
  HwlAcquireSpinLock(&lock);
  EXPECT_EQ(HwlDestroySpinLock(&lock), &lock);
  EXPECT_EQ(lock.lock, 0);
  EXPECT_EQ(lock.held, 0);
  EXPECT_EQ(lock.initialised, 0);
  HwlInitializeSpinLock(nullptr);
  HwlAcquireSpinLock(nullptr);
  HwlReleaseSpinLock(nullptr);
  EXPECT_EQ(HwlDestroySpinLock(nullptr), nullptr);

  volatile std::int32_t value = 5;
  EXPECT_EQ(HwlAtomicIncrement(&value), 6);
  EXPECT_EQ(HwlAtomicDecrement(&value), 5);
  EXPECT_EQ(HwlAtomicCompareExchange(&value, 4, 9), 5);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(HwlAtomicCompareExchange(&value, 5, 9), 5);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(HwlAtomicIncrement(nullptr), 0);
  EXPECT_EQ(HwlAtomicDecrement(nullptr), 0);
  EXPECT_EQ(HwlAtomicCompareExchange(nullptr, 0, 1), 0);
}

// Two threads that sleep inside the lock never are inside together; the one
// that waits asks the driver for 1-microsecond delays between its tries.
TEST_F(OsServices, SpinLockExcludes) {
  test::HwlDriverConnection driver(machine_, true);
  struct Shared {
    HWL_SPIN_LOCK lock;
    int inside = 0;
    int most_inside = 0;
    int entries = 0;
  } shared{};
  HwlInitializeSpinLock(&shared.lock);
  const auto worker = +[](void* p) -> std::uint32_t {
    auto& s = *static_cast<Shared*>(p);
    for (int i = 0; i < 5; ++i) {
      HwlAcquireSpinLock(&s.lock);
      s.most_inside = std::max(s.most_inside, ++s.inside);
      ++s.entries;
      os::Sleep(3);
      --s.inside;
      HwlReleaseSpinLock(&s.lock);
    }
    return 0;
  };
  HWL_THREAD threads[2] = {};
  for (HWL_THREAD& thread : threads) ASSERT_EQ(HwlCreateThread(worker, &shared, &thread), HWL_SUCCESS);
  for (HWL_THREAD& thread : threads) {
    EXPECT_EQ(os::WaitForSingleObject(thread.handle, os::INFINITE), os::WAIT_OBJECT_0);
    os::CloseHandle(thread.handle);
  }
  EXPECT_EQ(shared.entries, 10);
  EXPECT_EQ(shared.most_inside, 1);
  EXPECT_GE(NowMs(), 30u);
  EXPECT_FALSE(machine_.hwl_driver().delays.empty());
  for (const sim::HwlDriverDelay& delay : machine_.hwl_driver().delays) EXPECT_EQ(delay.microseconds, 1u);
}

// ---- timers ------------------------------------------------------------------------

struct Ticker {
  int calls = 0;
  std::vector<std::uint64_t> at_ms;
  bool inside = false;
  std::uint32_t slow_ms = 0;  // each call takes this long
  std::optional<std::uint32_t> unregister_self;
  HWL_STATUS self_status = 0xFFFFFFFF;
};

void Tick(void* context) {
  auto& ticker = *static_cast<Ticker*>(context);
  ticker.inside = true;
  ++ticker.calls;
  ticker.at_ms.push_back(sim::Current().clock.Now() / 1'000'000);
  if (ticker.slow_ms != 0) os::Sleep(ticker.slow_ms);
  if (ticker.unregister_self) ticker.self_status = HwlUnregisterTimerCallback(*ticker.unregister_self);
  ticker.inside = false;
}

TEST_F(OsServices, ThirtyTwoTimersRegisterAndUnregisteringOneStopsOnlyIt) {
  std::vector<Ticker> tickers(33);
  const std::uint32_t period = 10;
  for (std::uint32_t i = 0; i < 32; ++i) {
    std::uint32_t slot = 99;
    ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &tickers[i], &slot), HWL_SUCCESS) << i;
    EXPECT_EQ(slot, i);
  }
  std::uint32_t slot = 99;
  EXPECT_EQ(HwlRegisterTimerCallback(Tick, &period, &tickers[32], &slot), status::kTimerCallbackFailed);
  EXPECT_EQ(HwlRegisterTimerCallback(nullptr, nullptr, nullptr, nullptr), status::kTimerCallbackFailed)
      << "a full table first";
  EXPECT_EQ(slot, 99u);
  EXPECT_EQ(machine_.threads.live(), 33);

  os::Sleep(55);
  EXPECT_EQ(HwlUnregisterTimerCallback(5), HWL_SUCCESS);
  EXPECT_EQ(HwlUnregisterTimerCallback(5), HWL_INVALID_PARAMETER) << "no longer registered";
  EXPECT_EQ(HwlUnregisterTimerCallback(32), HWL_INVALID_PARAMETER);
  const int stopped_at = tickers[5].calls;
  os::Sleep(100);
  EXPECT_EQ(tickers[5].calls, stopped_at);
  EXPECT_GE(tickers[4].calls, 15);
  EXPECT_GE(tickers[6].calls, 15);

  // The freed slot is the first one found.
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &tickers[32], &slot), HWL_SUCCESS);
  EXPECT_EQ(slot, 5u);
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(HwlUnregisterTimerCallback(i), HWL_SUCCESS) << i;
  EXPECT_EQ(tickers[5].calls, stopped_at);
  ExpectNothingLeft("after unregistering");
}

// Each call follows a sleep of the period; unregistering returns once the
// thread has ended, so the context may be freed at once.
TEST_F(OsServices, CallbacksRunEveryPeriodUntilUnregistered) {
  Ticker ticker;
  const std::uint32_t period = 100;
  std::uint32_t slot = 0;
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &ticker, &slot), HWL_SUCCESS);
  os::Sleep(1050);
  EXPECT_EQ(ticker.at_ms, (std::vector<std::uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  EXPECT_EQ(HwlUnregisterTimerCallback(slot), HWL_SUCCESS);
  EXPECT_EQ(ticker.calls, 11) << "the call after the sleep in progress";
  EXPECT_EQ(NowMs(), 1100u);
  ExpectNothingLeft("after unregistering");
  os::Sleep(1000);
  EXPECT_EQ(ticker.calls, 11);
}

// A callback that runs for longer than three periods is waited for: it never
// runs on a context its owner has freed.
TEST_F(OsServices, UnregisteringWaitsForACallbackInProgress) {
  Ticker ticker;
  ticker.slow_ms = 500;
  const std::uint32_t period = 10;
  std::uint32_t slot = 0;
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &ticker, &slot), HWL_SUCCESS);
  os::Sleep(20);
  ASSERT_TRUE(ticker.inside);
  EXPECT_EQ(HwlUnregisterTimerCallback(slot), HWL_SUCCESS);
  EXPECT_FALSE(ticker.inside);
  EXPECT_EQ(NowMs(), 510u);
  EXPECT_EQ(ticker.calls, 1);
}

TEST_F(OsServices, PeriodZeroSpinsAndACallbackMayUnregisterItself) {
  Ticker spinning;
  const std::uint32_t zero = 0;
  std::uint32_t slot = 0;
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &zero, &spinning, &slot), HWL_SUCCESS);
  os::Sleep(1);
  EXPECT_GT(spinning.calls, 10);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlUnregisterTimerCallback(slot), HWL_SUCCESS);
  EXPECT_LT(machine_.clock.Now() - before, 1'000'000u) << "no period to wait out";
  ExpectNothingLeft("after the spinning timer");

  Ticker once;
  once.unregister_self = 0;
  const std::uint32_t period = 10;
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &once, &slot), HWL_SUCCESS);
  os::Sleep(100);
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(once.self_status, HWL_SUCCESS);
  ExpectNothingLeft("after the timer that stopped itself");
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &once, &slot), HWL_SUCCESS);
  EXPECT_EQ(slot, 0u) << "its slot is free again";
  once.unregister_self.reset();
  EXPECT_EQ(HwlUnregisterTimerCallback(slot), HWL_SUCCESS);
}

// A thread that cannot be made leaves its slot free; missing arguments are
// refused; registration is traced.
TEST_F(OsServices, RegistrationFailuresLeaveTheSlotFree) {
  HwlSetDebugMask(0x4000);
  Ticker ticker;
  const std::uint32_t period = 10;
  std::uint32_t slot = 99;
  EXPECT_EQ(HwlRegisterTimerCallback(Tick, nullptr, &ticker, &slot), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlRegisterTimerCallback(Tick, &period, &ticker, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlRegisterTimerCallback(nullptr, &period, &ticker, &slot), HWL_INVALID_PARAMETER);
  machine_.threads.creation_fails = true;
  EXPECT_EQ(HwlRegisterTimerCallback(Tick, &period, &ticker, &slot), status::kTimerCallbackFailed);
  EXPECT_EQ(slot, 99u);
  EXPECT_EQ(HwlUnregisterTimerCallback(0), HWL_INVALID_PARAMETER) << "the slot is not in use";
  machine_.threads.creation_fails = false;
  ASSERT_EQ(HwlRegisterTimerCallback(Tick, &period, &ticker, &slot), HWL_SUCCESS);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(HwlUnregisterTimerCallback(slot), HWL_SUCCESS);
  EXPECT_EQ(machine_.process.debugger_output, (Lines{"00004000:00000: Callback registration return code: c86a800c\n",
                                                     "00004000:00000: Callback registration return code: 0\n"}));
}

// ---- threads ------------------------------------------------------------------------

TEST_F(OsServices, ThreadsStartRunAndAreTerminated) {
  HWL_THREAD thread{};
  const auto forever = +[](void*) -> std::uint32_t {
    for (;;) os::Sleep(1000);
  };
  EXPECT_EQ(HwlCreateThread(nullptr, nullptr, &thread), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlCreateThread(forever, nullptr, nullptr), HWL_INVALID_PARAMETER);
  ASSERT_EQ(HwlCreateThread(forever, nullptr, &thread), HWL_SUCCESS);
  ASSERT_NE(thread.handle, nullptr);
  EXPECT_NE(thread.id, 0u);
  os::Sleep(10);
  EXPECT_TRUE(HwlIsThreadRunning(&thread));
  EXPECT_EQ(HwlTerminateThread(&thread), HWL_SUCCESS);
  EXPECT_FALSE(HwlIsThreadRunning(&thread));
  os::CloseHandle(thread.handle);

  machine_.threads.creation_fails = true;
  EXPECT_EQ(HwlCreateThread(forever, nullptr, &thread), HWL_SUCCESS) << "the record tells";
  EXPECT_EQ(thread.handle, nullptr);
  EXPECT_FALSE(HwlIsThreadRunning(&thread));
  EXPECT_EQ(HwlTerminateThread(&thread), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlTerminateThread(nullptr), status::kResourceIsUnavailable);
  EXPECT_FALSE(HwlIsThreadRunning(nullptr));
}

// ---- time -------------------------------------------------------------------------

TEST_F(OsServices, CounterTicksAndDelayCalibration) {
  os::Sleep(2000);
  EXPECT_EQ(HwlReadPerformanceCounter() / 10'000'000, 2u);
  EXPECT_EQ(HwlGetTicksPerMillisecond(), 10'000u);
  // Without a driver the delay returns at once: one counter read apart.
  EXPECT_EQ(HwlCalibrateDelayTicks(), 1u);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlCalibrateDelayTicks(), 1u);
  EXPECT_EQ(machine_.clock.Now(), before) << "kept, not measured again";

  // With a driver each sample holds a 50-microsecond delay: 500 ticks.
  {
    test::HwlDriverConnection driver(machine_, true);
    HwlForgetTickValues();
    const std::uint64_t ticks = HwlCalibrateDelayTicks();
    EXPECT_GE(ticks, 500u);
    EXPECT_LT(ticks, 510u);
    EXPECT_EQ(machine_.hwl_driver().delays.size(), 30u);
  }

  // Without a counter: 0, and asked again next time.
  HwlForgetTickValues();
  machine_.os_identity().performance_counter_missing = true;
  EXPECT_EQ(HwlReadPerformanceCounter(), 0u);
  EXPECT_EQ(HwlGetTicksPerMillisecond(), 0u);
  machine_.os_identity().performance_counter_missing = false;
  EXPECT_EQ(HwlGetTicksPerMillisecond(), 10'000u);
}

// ---- the administrator check ------------------------------------------------------------

TEST_F(OsServices, AdministratorIsAnEnabledGroupOfTheTokenInForce) {
  using Groups = std::vector<sim::TokenGroup>;
  const Groups admins = {{"S-1-1-0", 7}, {"S-1-5-32-544", 0xF}};
  const struct Case {
    const char* name;
    void (*set_up)(sim::Machine&, const Groups&);
    bool administrator;
  } kCases[] = {
      {"the process token with Administrators enabled", [](sim::Machine&, const Groups&) {}, true},
      {"the process token with Administrators for deny only",
       [](sim::Machine& m, const Groups&) { m.os_identity().administrator = false; }, false},
      {"enabled and deny-only together",
       [](sim::Machine& m, const Groups&) { m.security.process_groups = Groups{{"S-1-5-32-544", 0x14}}; }, false},
      {"present but not enabled",
       [](sim::Machine& m, const Groups&) { m.security.process_groups = Groups{{"S-1-5-32-544", 0x1}}; }, false},
      {"a similar group only",
       [](sim::Machine& m, const Groups&) { m.security.process_groups = Groups{{"S-1-5-32-545", 0x7}}; }, false},
      {"the thread's token before the process's",
       [](sim::Machine& m, const Groups& g) {
         m.os_identity().administrator = false;
         m.security.thread_groups = g;
       },
       true},
      {"the thread's token without Administrators",
       [](sim::Machine& m, const Groups&) { m.security.thread_groups = Groups{{"S-1-1-0", 7}}; }, false},
      {"the thread's token cannot be opened",
       [](sim::Machine& m, const Groups&) { m.security.thread_token_open_fails = true; }, false},
      {"the process's token cannot be opened",
       [](sim::Machine& m, const Groups&) { m.security.process_token_open_fails = true; }, false},
      {"the groups cannot be read", [](sim::Machine& m, const Groups&) { m.security.group_query_fails = true; },
       false},
      {"the SID cannot be made", [](sim::Machine& m, const Groups&) { m.security.sid_allocation_fails = true; },
       false},
      {"the group buffer cannot be had", [](sim::Machine& m, const Groups&) { m.allocations.fail_nth = 1; }, false},
      {"the 95 family has no tokens",
       [](sim::Machine& m, const Groups&) {
         m.os_identity().platform_id = 1;
         m.security.process_token_open_fails = true;
       },
       true},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    c.set_up(machine, admins);
    EXPECT_EQ(HwlCheckAdministrator(), c.administrator ? HWL_SUCCESS : status::kAccessDenied) << c.name;
    EXPECT_TRUE(machine.handles.open.empty()) << c.name;
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;
    EXPECT_TRUE(machine.security.live_sids.empty()) << c.name;
  }
}

// ---- the system's identification ------------------------------------------------------

TEST_F(OsServices, OsVersionInfoCodesTheSystem) {
  const struct Case {
    os::DWORD platform, major, minor;
    os::WORD architecture;
    std::uint32_t type;
    bool supported;
    const char* detected;  // the trace line after the version line, if any
  } kCases[] = {
      {2, 10, 0, 0, 10, true, "32 bit Windows Detected\n"},
      {2, 5, 1, 0, 10, true, "32 bit Windows Detected\n"},
      {2, 6, 0, 6, 11, false, "64 bit Windows Detected\n"},
      {2, 10, 0, 9, 12, false, "x86-64 processor on 64-bit Windows Detected\n"},
      {2, 6, 1, 10, 12, false, "x86-64 processor on 64-bit Windows Detected\n"},
      {2, 5, 0, 0, 9, true, nullptr},
      {2, 4, 0, 0, 8, false, nullptr},
      {2, 3, 51, 0, 9, true, nullptr},
      {1, 4, 10, 0, 6, false, nullptr},
      {3, 10, 0, 0, 0, false, nullptr},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    HwlResetTraceState();
    HwlSetDebugMask(0x4000);
    machine.os_identity().platform_id = c.platform;
    machine.os_identity().major = c.major;
    machine.os_identity().minor = c.minor;
    machine.os_identity().architecture = c.architecture;
    std::uint32_t type = 99;
    const std::string name = std::to_string(c.platform) + "/" + std::to_string(c.major) + "." +
                             std::to_string(c.minor) + "/" + std::to_string(c.architecture);
    EXPECT_EQ(OsVersionInfo(&type), c.supported) << name;
    EXPECT_EQ(type, c.type) << name;
    Lines lines = {"00004000:00000: OsVersionInfo: " + std::to_string(c.major) + ", Minor: " + std::to_string(c.minor) +
                   ", Platform " + std::to_string(c.platform) + ", WIN32_NT: 2\n"};
    if (c.detected != nullptr) lines.push_back(std::string("00004000:00000: ") + c.detected);
    EXPECT_EQ(machine.process.debugger_output, lines) << name;
    EXPECT_EQ(OsVersionInfo(nullptr), c.supported) << name;
  }

  machine_.os_identity().version_query_fails = true;
  HwlResetTraceState();
  HwlSetDebugMask(0x4000);
  std::uint32_t type = 99;
  EXPECT_FALSE(OsVersionInfo(&type));
  EXPECT_EQ(type, 99u) << "left alone";
  EXPECT_EQ(machine_.process.debugger_output, Lines{"00004000:00000: Cannot get OS Version. Error code: 87\n"});
}

// ---- reboot -----------------------------------------------------------------------------

TEST_F(OsServices, RebootEnablesTheShutdownPrivilegeFirst) {
  using Adjustment = sim::Security::Adjustment;
  EXPECT_TRUE(HwlRebootSystem());
  ASSERT_EQ(machine_.security.adjustments.size(), 1u);
  const Adjustment& adjusted = machine_.security.adjustments[0];
  EXPECT_FALSE(adjusted.thread_token);
  EXPECT_EQ(adjusted.privilege, "SeShutdownPrivilege");
  EXPECT_EQ(adjusted.attributes, os::SE_PRIVILEGE_ENABLED);
  ASSERT_EQ(machine_.security.reboots.size(), 1u);
  EXPECT_EQ(machine_.security.reboots[0].flags, os::EWX_REBOOT);
  EXPECT_TRUE(machine_.security.reboots[0].accepted);

  // An impersonating thread adjusts its own token.
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.security.thread_groups = std::vector<sim::TokenGroup>{};
  EXPECT_TRUE(HwlRebootSystem());
  ASSERT_EQ(machine.security.adjustments.size(), 1u);
  EXPECT_TRUE(machine.security.adjustments[0].thread_token);
  EXPECT_TRUE(machine.handles.open.empty());
}

TEST_F(OsServices, RebootWithoutThePrivilegeIsRefused) {
  const struct Case {
    const char* name;
    void (*set_up)(sim::Machine&);
  } kCases[] = {
      {"the privilege is unknown", [](sim::Machine& m) { m.security.privilege_lookup_fails = true; }},
      {"the token cannot be adjusted", [](sim::Machine& m) { m.security.privilege_adjust_fails = true; }},
      {"no token opens", [](sim::Machine& m) { m.security.process_token_open_fails = true; }},
      {"the 95 family adjusts nothing", [](sim::Machine& m) { m.os_identity().platform_id = 1; }},
  };
  for (const Case& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    c.set_up(machine);
    EXPECT_FALSE(HwlRebootSystem()) << c.name;
    EXPECT_TRUE(machine.security.adjustments.empty()) << c.name;
    ASSERT_EQ(machine.security.reboots.size(), 1u) << c.name;
    EXPECT_FALSE(machine.security.reboots[0].accepted) << c.name;
    EXPECT_TRUE(machine.handles.open.empty()) << c.name;
  }
}

// ---- utilities -------------------------------------------------------------------------

TEST_F(OsServices, ProcessorCountIsTheRunOfBitsFromBitZero) {
  const struct Case {
    std::uint32_t mask;
    bool fails;
    std::uint32_t count;
  } kCases[] = {{0x1, false, 1}, {0x0F, false, 4}, {0x0B, false, 2}, {0xFE, false, 0},
                {0xFFFFFFFF, false, 32}, {0xFF, true, 1}};
  for (const Case& c : kCases) {
    machine_.os_identity().affinity_mask = c.mask;
    machine_.os_identity().affinity_query_fails = c.fails;
    EXPECT_EQ(HwlGetProcessorCount(), c.count) << std::hex << c.mask << " fails " << c.fails;
  }
}

TEST_F(OsServices, SmallUtilities) {
  const struct {
    std::uint32_t value, bits, reversed;
  } kReversals[] = {{0x1, 8, 0x80}, {0x3, 4, 0xC}, {0xF0, 4, 0x0}, {0x1, 1, 0x1}, {0x5, 0, 0},
                    {0x80000000, 32, 0x1}, {0x1, 32, 0x80000000}, {0x1, 40, 0}, {0x100, 40, 0x80000000}};
  for (const auto& r : kReversals) {
    EXPECT_EQ(HwlReverseBits(r.value, r.bits), r.reversed) << std::hex << r.value << " over " << std::dec << r.bits;
  }
  EXPECT_STREQ(HwlGetLibraryYear(), "2013");
  std::uint32_t identifier = 0;
  EXPECT_EQ(HwlGetOsIdentifier(&identifier), 0u);
  EXPECT_EQ(identifier, 11u);
  EXPECT_EQ(HwlGetOsIdentifier(nullptr), HWL_INVALID_PARAMETER);

  EXPECT_EQ(HwlPrintToDebugger("to the debugger\n"), 0u);
  EXPECT_EQ(HwlPrintToDebugger(nullptr), 0u);
  EXPECT_EQ(machine_.process.debugger_output, Lines{"to the debugger\n"});

  machine_.process.command_result = 3;
  EXPECT_EQ(HwlClearScreen(), 3);
  machine_.process.command_processor = false;
  EXPECT_EQ(HwlClearScreen(), -1);
  EXPECT_EQ(machine_.process.commands, Lines{"cls"});
}

}  // namespace
