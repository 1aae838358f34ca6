// The trace log: which lines the two masks let through and where they go,
// the prefix and its clock, the mask stack, the environment variable, the
// named trace file and "JXSDK.LOG", and the trace lock across threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "hwlioctllib.h"
#include "os/files.h"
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

class TraceLog : public ::testing::Test {
 protected:
  TraceLog() {
    HwlResetTraceState();
    HwlForgetTickValues();
  }
  ~TraceLog() override {
    HwlResetTraceState();
    HwlForgetTickValues();
    EXPECT_EQ(machine_.files.open_streams, 0);
    EXPECT_TRUE(machine_.handles.open.empty());
    EXPECT_TRUE(machine_.allocations.live.empty());
    EXPECT_EQ(machine_.threads.live(), 1);
  }

  const Lines& Debugger() const { return machine_.process.debugger_output; }
  std::string File(const std::string& name) const {
    std::ifstream in(machine_.files.cwd / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(machine_.files.cwd / name); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

constexpr char kOpening[] = "-------------Opening debuglog file-------------\n";
constexpr char kClosing[] = "-------------Closing debuglog file-------------\n";

// Either mask lets a line through, and then it reaches both outputs; a line
// that meets neither costs no counter read and goes nowhere.
TEST_F(TraceLog, EitherMaskSendsTheLineToEveryOutput) {
  const struct Case {
    const char* name;
    HWL_DEBUG_MASK debugger;
    std::optional<HWL_DEBUG_MASK> file;  // set (and copying on) when given
    bool open_default;
    HWL_DEBUG_MASK line;
    bool to_debugger;
    bool to_default_log;
  } kCases[] = {
      {"the debugger mask, copying on", 0x4000, 0, true, 0x4000, true, true},
      {"the file mask, copying on", 0, 0x40000, true, 0x840000, true, true},
      {"copying on but the default log never opened", 0, 0x80000, false, 0x80000, true, false},
      {"the default log open but copying off", 0x4000, std::nullopt, true, 0x4000, true, false},
      {"neither mask", 0x4000, 0x40000, true, 0x80000, false, false},
      {"no mask at all", 0, std::nullopt, false, 0xFFFFFFFF, false, false},
  };
  for (const Case& c : kCases) {
    HwlResetTraceState();
    machine_.process.debugger_output.clear();
    std::filesystem::remove(machine_.files.cwd / "JXSDK.LOG");
    HwlSetDebugMask(c.debugger);
    if (c.file) HwlSetDebugFileMask(*c.file);
    if (c.open_default) {
      ASSERT_EQ(HwlOpenDefaultDebugLogFile(), HWL_SUCCESS) << c.name;
    }
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(HwlDebugPrint(c.line, "value %d\n", 42), 0u) << c.name;
    if (!c.to_debugger && !c.to_default_log) {
      EXPECT_EQ(machine_.clock.Now(), before) << c.name;
    }
    EXPECT_EQ(HwlCloseDefaultDebugLogFile(), HWL_SUCCESS);

    char expected[64];
    std::snprintf(expected, sizeof(expected), "%08x:00000: value 42\n", c.line);
    EXPECT_EQ(Debugger(), c.to_debugger ? Lines{expected} : Lines{}) << c.name;
    const std::string log = c.open_default ? std::string(kOpening) + (c.to_default_log ? expected : "") + kClosing : "";
    EXPECT_EQ(File("JXSDK.LOG"), log) << c.name;
  }
}

// The prefix holds the mask and the milliseconds since the first line, in
// five digits that wrap at 65536; without a counter only the mask.
TEST_F(TraceLog, PrefixCountsMillisecondsFromTheFirstLine) {
  HwlSetDebugMask(0x4000);
  os::Sleep(5000);  // the clock starts at the first line, not before
  HwlDebugPrint(0x4000, "first\n");
  os::Sleep(1234);
  HwlDebugPrint(0x4000, "second\n");
  os::Sleep(70000 - 1234);
  HwlDebugPrint(0x14000, "late\n");
  EXPECT_EQ(Debugger(), (Lines{"00004000:00000: first\n", "00004000:01234: second\n", "00014000:04464: late\n"}));

  // Nothing ever read a counter in this process: the short prefix.
  HwlResetTraceState();
  HwlForgetTickValues();
  machine_.process.debugger_output.clear();
  machine_.os_identity().performance_counter_missing = true;
  HwlSetDebugMask(0x4000);
  HwlDebugPrint(0x4000, "no counter\n");
  EXPECT_EQ(Debugger(), Lines{"00004000: no counter\n"});
}

// A line is cut to 576 bytes with its zero, a raw line to 512; raw lines
// need bit 0x1 of the debugger mask, carry no prefix and are not copied.
TEST_F(TraceLog, LinesAreCutToTheirBuffersAndRawLinesStandApart) {
  const std::string long_text(1000, 'x');
  HwlSetDebugMask(0x1);
  HwlSetDebugFileMask(0);
  ASSERT_EQ(HwlOpenDefaultDebugLogFile(), HWL_SUCCESS);
  HwlDebugPrint(0x1, "%s", long_text.c_str());
  HwlDebugPrintRaw("raw %s", long_text.c_str());
  HwlDebugPrintRaw("%s", "short\n");
  ASSERT_EQ(Debugger().size(), 3u);
  EXPECT_EQ(Debugger()[0], "00000001:00000: " + std::string(575 - 16, 'x'));
  EXPECT_EQ(Debugger()[1], "raw " + std::string(511 - 4, 'x'));
  EXPECT_EQ(Debugger()[2], "short\n");
  ASSERT_EQ(HwlCloseDefaultDebugLogFile(), HWL_SUCCESS);
  EXPECT_EQ(File("JXSDK.LOG"), kOpening + Debugger()[0] + kClosing);

  HwlSetDebugMask(0xFFFFFFFE);
  HwlDebugPrintRaw("not now\n");
  EXPECT_EQ(Debugger().size(), 3u);
}

TEST_F(TraceLog, TheMaskStackHolds255PushesAndPopsBackDown) {
  HwlSetDebugMask(0x10);
  EXPECT_EQ(HwlPopDebugMask(), 0x10u) << "level 0: the mask stays";
  EXPECT_EQ(HwlGetDebugMask(), 0x10u);
  for (std::uint32_t i = 1; i <= 255; ++i) ASSERT_EQ(HwlPushDebugMask(i), HWL_SUCCESS) << i;
  EXPECT_EQ(HwlPushDebugMask(0x999), status::kDebugStackSpaceIsFull);
  EXPECT_STREQ(HwlGetStatusMessage(status::kDebugStackSpaceIsFull), "Debug Stack Space Is Full");
  EXPECT_EQ(HwlGetDebugMask(), 255u);
  std::uint32_t level = 7;
  EXPECT_EQ(HwlPushDebugMaskIf(0, 0x40, &level, 1), status::kDebugStackSpaceIsFull);
  EXPECT_EQ(level, 255u) << "a full stack still tells its level";
  for (std::uint32_t i = 255; i >= 1; --i) ASSERT_EQ(HwlPopDebugMask(), i);
  EXPECT_EQ(HwlGetDebugMask(), 0x10u);

  // Setting a mask empties the stack.
  ASSERT_EQ(HwlPushDebugMask(0x20), HWL_SUCCESS);
  HwlSetDebugMask(0x800);
  EXPECT_EQ(HwlPopDebugMask(), 0x800u);
  EXPECT_EQ(HwlGetDebugMask(), 0x800u);
}

// What hot paths test before they pay for a trace call: the union of the
// two masks, kept through every road that changes either.
TEST_F(TraceLog, TheTraceTestFollowsEveryChangeOfEitherMask) {
  const struct Step {
    const char* name;
    void (*change)();
    HWL_DEBUG_MASK traced;  // of the bits 0x2, 0x4 and 0x8
  } kSteps[] = {
      {"the debugger mask set", [] { HwlSetDebugMask(0x2); }, 0x2},
      {"the file mask set", [] { HwlSetDebugFileMask(0x4); }, 0x6},
      {"a mask pushed", [] { EXPECT_EQ(HwlPushDebugMask(0x8), HWL_SUCCESS); }, 0xC},
      {"a mask pushed if triggered", [] {
         std::uint32_t level = 0;
         EXPECT_EQ(HwlPushDebugMaskIf(0x8, 0x2, &level, 1), HWL_SUCCESS);
       }, 0xE},
      {"popped if triggered", [] { EXPECT_EQ(HwlPopDebugMaskIf(0x8, 2), 0xAu); }, 0xC},
      {"popped", [] { EXPECT_EQ(HwlPopDebugMask(), 0x8u); }, 0x6},
      {"a trace file opened, which ends the file mask",
       [] { EXPECT_EQ(HwlOpenDebugLogFile("trace.txt"), HWL_SUCCESS); }, 0x2},
      {"the file mask set again", [] { HwlSetDebugFileMask(0x8); }, 0xA},
      {"the debugger mask cleared", [] { HwlSetDebugMask(0); }, 0x8},
      {"the trace state reset", [] { HwlResetTraceState(); }, 0},
  };
  for (const Step& step : kSteps) {
    step.change();
    for (const HWL_DEBUG_MASK bit : {0x2u, 0x4u, 0x8u}) {
      EXPECT_EQ(HwlIsTraced(bit), (step.traced & bit) != 0) << step.name << ", bit " << bit;
    }
  }
}

// The conditional pair widens the mask while the trigger bits are in force.
TEST_F(TraceLog, ConditionalPushAndPopFollowTheTriggerBits) {
  HwlSetDebugMask(0x800);
  EXPECT_EQ(HwlPushDebugMaskIf(0x800, 0x40, nullptr, 1), HWL_INVALID_PARAMETER);

  std::uint32_t level = 99;
  EXPECT_EQ(HwlPushDebugMaskIf(0x1000, 0x4, &level, 1), HWL_SUCCESS);
  EXPECT_EQ(level, 99u) << "no trigger, no push";
  EXPECT_EQ(HwlGetDebugMask(), 0x800u);
  EXPECT_EQ(HwlPopDebugMaskIf(0x1000, 0), 0u);

  EXPECT_EQ(HwlPushDebugMaskIf(0x800, 0x40, &level, 1), HWL_SUCCESS);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(HwlGetDebugMask(), 0x840u);
  EXPECT_EQ(HwlPushDebugMaskIf(0x800, 0x4, &level, 0), HWL_SUCCESS);
  EXPECT_EQ(level, 2u);
  EXPECT_EQ(HwlGetDebugMask(), 0x4u) << "without merging the extra mask alone";
  EXPECT_EQ(HwlPopDebugMaskIf(0x800, 2), 0u) << "the entry at level 2 lacks the trigger";
  EXPECT_EQ(HwlPopDebugMaskIf(0x800, 3), 0u) << "above the current level";
  EXPECT_EQ(HwlPopDebugMask(), 0x4u);
  EXPECT_EQ(HwlPopDebugMaskIf(0x800, 1), 0x840u);
  EXPECT_EQ(HwlGetDebugMask(), 0x800u);
}

TEST_F(TraceLog, EnvironmentMaskIsExactlyTenCharacters) {
  constexpr char kMessage[] = "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n";
  const struct Case {
    std::optional<std::string> value;
    std::optional<HWL_DEBUG_MASK> mask;  // accepted, with this value
  } kCases[] = {
      {"0x00004000", 0x4000},
      {"0XABCDEF12", 0xABCDEF12},
      {"0x0000zz10", 0x10},  // a character that is no digit counts 0
      {"0xffff0000", 0xFFFF0000},
      {"0x00000000", std::nullopt},
      {"0x0000400", std::nullopt},
      {"0x000040000", std::nullopt},
      {"1x00004000", std::nullopt},
      {"0y00004000", std::nullopt},
      {"0x0000zzzz", std::nullopt},
      {"", std::nullopt},
      {std::string(100, '0'), std::nullopt},
      {std::nullopt, std::nullopt},  // not set: refused without a message
  };
  for (const Case& c : kCases) {
    machine_.process.debugger_output.clear();
    machine_.os_identity().environment.clear();
    if (c.value) machine_.os_identity().environment["jx_debug_log"] = *c.value;
    const std::string name = c.value.value_or("(not set)");
    HWL_DEBUG_MASK mask = 0x5A5A;
    EXPECT_EQ(HwlGetDebugMaskFromEnvironment(&mask), c.mask.has_value()) << name;
    EXPECT_EQ(mask, c.mask.value_or(0x5A5A)) << name;
    const bool message = c.value && !c.mask;
    EXPECT_EQ(Debugger(), message ? Lines{kMessage} : Lines{}) << name;
  }
  machine_.os_identity().environment["JX_DEBUG_LOG"] = "0x00000001";
  EXPECT_TRUE(HwlGetDebugMaskFromEnvironment(nullptr));
}

// A named trace file takes the debugger's place and ends the copying.
TEST_F(TraceLog, NamedFileReplacesTheDebuggerAndEndsTheCopy) {
  HwlSetDebugMask(0x4000);
  HwlSetDebugFileMask(0x80000);
  ASSERT_EQ(HwlOpenDefaultDebugLogFile(), HWL_SUCCESS);
  HwlDebugPrint(0x4000, "before\n");
  EXPECT_FALSE(HwlIsDebugLogFileOpen());
  ASSERT_EQ(HwlOpenDebugLogFile("trace.txt"), HWL_SUCCESS);
  EXPECT_TRUE(HwlIsDebugLogFileOpen());
  EXPECT_EQ(HwlOpenDebugLogFile("other.txt"), status::kResourceIsUnavailable);
  EXPECT_FALSE(Exists("other.txt"));
  EXPECT_EQ(HwlOpenDebugLogFile(nullptr), status::kResourceIsUnavailable);
  HwlDebugPrint(0x4000, "during\n");
  HwlDebugPrint(0x80000, "file mask cleared\n");
  HwlSetDebugMask(0x1);
  HwlDebugPrintRaw("raw\n");
  EXPECT_EQ(HwlCloseDebugLogFile(), HWL_SUCCESS);
  EXPECT_FALSE(HwlIsDebugLogFileOpen());
  HwlDebugPrintRaw("after\n");
  EXPECT_EQ(HwlCloseDebugLogFile(), HWL_SUCCESS);

  EXPECT_EQ(Debugger(), (Lines{"00004000:00000: before\n", "after\n"}));
  EXPECT_EQ(File("JXSDK.LOG"), std::string(kOpening) + "00004000:00000: before\n" + kClosing);
  EXPECT_EQ(File("trace.txt"), std::string(kOpening) + "00004000:00000: during\nraw\n" + kClosing);

  // Files are appended to.
  ASSERT_EQ(HwlOpenDebugLogFile("trace.txt"), HWL_SUCCESS);
  ASSERT_EQ(HwlCloseDebugLogFile(), HWL_SUCCESS);
  EXPECT_EQ(File("trace.txt"), std::string(kOpening) + "00004000:00000: during\nraw\n" + kClosing + kOpening + kClosing);
}

TEST_F(TraceLog, FilesThatCannotBeOpenedLeaveTheDebugger) {
  machine_.files.create_fails_for = {"JXSDK.LOG", "trace.txt"};
  HwlSetDebugMask(0x4000);
  HwlSetDebugFileMask(0x4000);
  EXPECT_EQ(HwlOpenDefaultDebugLogFile(), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlOpenDebugLogFile("trace.txt"), status::kResourceIsUnavailable);
  EXPECT_FALSE(HwlIsDebugLogFileOpen());
  HwlDebugPrint(0x4000, "still here\n");
  EXPECT_EQ(Debugger(), Lines{"00004000:00000: still here\n"});
  EXPECT_EQ(HwlCloseDefaultDebugLogFile(), HWL_SUCCESS);

  machine_.files.create_fails_for.clear();
  ASSERT_EQ(HwlOpenDefaultDebugLogFile(), HWL_SUCCESS);
  EXPECT_EQ(HwlOpenDefaultDebugLogFile(), status::kResourceIsUnavailable) << "already open";
  EXPECT_EQ(HwlCloseDefaultDebugLogFile(), HWL_SUCCESS);
  EXPECT_EQ(File("JXSDK.LOG"), std::string(kOpening) + kClosing);
}

// Bit 0x20000 of either mask switches the driver's own debug output on.
TEST_F(TraceLog, TheDriverDebugBitReachesTheDriver) {
  test::HwlDriverConnection driver(machine_, true);
  HwlSetDebugMask(0x4000);
  HwlSetDebugFileMask(0x40000);
  EXPECT_TRUE(machine_.hwl_driver().Requests(HWL_IOCTL_GENERAL, 54).empty());
  EXPECT_FALSE(machine_.hwl_driver().debug_on);
  HwlSetDebugMask(0x24000);
  HwlSetDebugFileMask(0x20000);
  EXPECT_EQ(machine_.hwl_driver().Requests(HWL_IOCTL_GENERAL, 54).size(), 2u);
  EXPECT_TRUE(machine_.hwl_driver().debug_on);
}

// One line at a time: while a thread writes a line (its debugger slow to
// take it), another thread's line waits, and setting the mask meanwhile
// does not open the lock under the writer.
TEST_F(TraceLog, ALineWaitsForTheLineBeingWritten) {
  HwlSetDebugMask(0x4000);
  machine_.process.on_debugger_output = [](const std::string& text) {
    if (text.find("slow") != std::string::npos) os::Sleep(5);
  };
  const os::Handle writer = os::CreateThread(
      nullptr, 0, +[](void*) -> os::DWORD { return HwlDebugPrint(0x4000, "slow\n"); }, nullptr, 0, nullptr);
  ASSERT_NE(writer, nullptr);
  os::Sleep(1);  // the writer is inside its line now
  HwlSetDebugMask(0x4000);
  HwlSetDebugFileMask(0x4000);
  HwlDebugPrint(0x4000, "waited\n");
  EXPECT_EQ(Debugger(), (Lines{"00004000:00000: slow\n", "00004000:00005: waited\n"}));
  EXPECT_EQ(os::WaitForSingleObject(writer, os::INFINITE), os::WAIT_OBJECT_0);
  os::CloseHandle(writer);
}

// A long traced run on a machine that keeps no records, as a program's does:
// the lines, the device memory writes, the heap's requests and the driver's
// requests, delays and debug lines are counted, and nothing kept grows.
TEST_F(TraceLog, ALongTracedRunKeepsNoRecordsWhenAskedTo) {
  constexpr std::uint32_t kLines = 200'000;
  constexpr std::uint32_t kHeapEvery = 16;     // a driver request or a heap block costs more than a line
  constexpr std::uint32_t kDriverEvery = 64;
  constexpr std::uint64_t kRam = 0x100000;
  ASSERT_TRUE(machine_.memory.AddRam(kRam, 0x1000));
  {
    test::HwlDriverConnection driver(machine_, true);
    const std::uintptr_t mapped = machine_.memory.Map(kRam, 0x1000);
    machine_.KeepRecords(false);
    HwlSetDebugMask(0x24000);  // the debugger's lines and the driver's own
    ASSERT_TRUE(machine_.hwl_driver().debug_on);
    const std::uint64_t start = machine_.clock.Now();
    for (std::uint32_t i = 0; i < kLines; ++i) {
      HwlDebugPrint(0x4000, "call %u\n", i);
      HwlWriteMmio32(static_cast<HWL_DEVICE_ADDRESS>(mapped + 4 * (i % 1024)), i);
      if (i % kHeapEvery == 0) HwlFreeMemory(HwlAllocateMemory(16, __FILE__, __LINE__), __FILE__, __LINE__);
      if (i % kDriverEvery == 0) HwlDelayMicroseconds(1000);
    }
    EXPECT_GE(machine_.clock.Now() - start, std::uint64_t{kLines / kDriverEvery} * 1'000'000) << "every delay was served";
    EXPECT_GE(machine_.process.debugger_dropped, kLines) << "every line was sent";
    EXPECT_EQ(machine_.allocations.request_count, kLines / kHeapEvery);
    EXPECT_EQ(machine_.memory.Read(kRam + 4 * ((kLines - 1) % 1024), 4), kLines - 1) << "every write landed";
    HwlResetTraceState();
    EXPECT_TRUE(machine_.memory.Unmap(mapped));
  }
  EXPECT_TRUE(machine_.process.debugger_output.empty());
  EXPECT_EQ(machine_.process.debugger_bytes, 0u);
  EXPECT_TRUE(machine_.allocations.requests.empty());
  EXPECT_TRUE(machine_.memory.log.empty());
  EXPECT_TRUE(machine_.hwl_driver().log.empty());
  EXPECT_TRUE(machine_.hwl_driver().delays.empty());
  EXPECT_TRUE(machine_.hwl_driver().debug_output.empty());

  // Keeping them again keeps what follows.
  machine_.KeepRecords(true);
  HwlSetDebugMask(0x4000);
  HwlDebugPrint(0x4000, "kept\n");
  HwlFreeMemory(HwlAllocateMemory(8, __FILE__, __LINE__), __FILE__, __LINE__);
  ASSERT_EQ(machine_.process.debugger_output.size(), 1u);
  EXPECT_NE(machine_.process.debugger_output[0].find("kept"), std::string::npos);
  EXPECT_EQ(machine_.allocations.requests, std::vector<std::size_t>{8});
}

}  // namespace
